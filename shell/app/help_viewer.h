#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace tn {

// The parents' guide, shown inside the shell: a window over the administration panel with a
// browser of its own that shows the guide's PDF and nothing else. The child's browsers share a
// profile without a PDF viewer; this one has its own profile (off the record, PDF viewer on) and
// loads only the guide's file: no other address, no new window, no download, no print, no menu.
// It is opened from the administration panel only, so only the parent sees it.
class THelpViewer final : public QDialog {
    Q_OBJECT
public:
    // guide is the PDF's absolute path.
    explicit THelpViewer(QString guide, QWidget* parent = nullptr);

    // Shows the window over the whole screen (modal, without blocking the caller) at the guide's
    // first page.
    void openGuide();

    QWebEngineView* HelpBrowser = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    QString guide_;
    QWebEngineProfile* profile_ = nullptr;
};

}  // namespace tn
