#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "platform/files.h"
#include "websites/navigation_rule.h"
#include "websites/site_record.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;

namespace tn {

class IDialogs;
class ShellWebPage;

// The "Add Website" window: the parent types a title and an address, loads the page into the capture
// browser with "Go", checks it and presses "Save", which draws the page at 800 x 1060, stores its
// thumbnail as "files/links/" + title + ".jpg" and appends the site to the column lists (the site
// list file follows with the next settings save). The capture browser is one of the shell's browsers:
// it uses the shared profile, so the navigation rule (blocked entries, local files only inside the
// data directory) and the request guard apply to it as to every other.
//
// Made once and shown modally for each new site (exec(), or open() for a window-modal one); every
// close (Save, Cancel, the window's own close, Escape) empties the fields and parks the browser on
// "files/blank.html". exec() returns Accepted when a site was added.
class TWebSnap final : public QDialog {
    Q_OBJECT
public:
    // data_dir ends in "/". rule decides every navigation of the capture browser; the rule, sites,
    // dialogs and files must outlive the window. sites are the model's column lists (TitleList,
    // LinkList, ImageList), to which Save appends; files is where the thumbnail is written.
    TWebSnap(const std::string& data_dir, const NavigationRule& rule, SiteColumns& sites, IDialogs& dialogs,
             IFileSystem& files, QWidget* parent = nullptr);

    void Button1Click();                   // "Go": load the typed address
    void SpTBXButton1Click();              // "Save": capture, store, add, close
    void Button2Click();                   // "Cancel"
    void wbDocumentComplete(bool ok);      // the capture browser finished loading
    void FormClose();                      // empties the fields, parks the browser
    bool LinkTitleKeyPress(QKeyEvent* e);  // the title's key filter: true when the key is dropped
    // Says beside the title what it may hold, naming left_out when a typed character was dropped.
    void sayTitleCharacters(const QString& left_out);

    // The capture browser's page drawn at 800 x 1060, or a null image when there is no page to draw
    // (nothing loaded, or the renderer has gone).
    QImage CapturePage();

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* LinkTitle = nullptr;
    QLabel* TitleHint = nullptr;  // what a title may hold; names a character that was left out
    QLineEdit* edtURL = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* SpTBXButton1 = nullptr;
    QPushButton* Button2 = nullptr;
    QWebEngineView* wb = nullptr;

Q_SIGNALS:
    // A site was appended to the column lists (its index is the last one).
    void siteAdded();

public:
    // Every way of closing the window (accept, reject, the close button, Escape) ends here: the
    // fields are emptied and the browser parked first.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // A refusal in the main frame says "Site Blocked".
    void navigationRefused(const QUrl& url, bool main_frame);
    // Whether the browser shows one of the form's own resting pages (nothing the parent loaded).
    bool showsNoSite() const;

    std::string data_dir_;
    const NavigationRule& rule_;
    SiteColumns& sites_;
    IDialogs& dialogs_;
    IFileSystem& files_;
    ShellWebPage* page_ = nullptr;
    bool renderer_gone_ = false;
};

}  // namespace tn
