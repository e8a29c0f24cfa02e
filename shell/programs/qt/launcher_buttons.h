#pragma once

#include <QPointer>
#include <QPushButton>
#include <cstddef>
#include <vector>

#include "programs/allowed_programs.h"

namespace tn {

// The launcher buttons on a panel: one push button per allowed program, laid out two to a row
// (see launcher.h), named "TEMPBUTTON<index>". A click reads the index back from the name and
// reports it through clicked(). The buttons follow the panel's width, so a rebuild before the panel
// is laid out places them right once it is.
class LauncherButtons final : public QObject {
    Q_OBJECT
public:
    // first_row: 1 on the main window's Software tab, 2 on the virtual desktop.
    LauncherButtons(QWidget* panel, int first_row);
    ~LauncherButtons() override;
    LauncherButtons(const LauncherButtons&) = delete;
    LauncherButtons& operator=(const LauncherButtons&) = delete;

    // Frees the existing buttons and creates one per program pair, sized from the panel's width.
    void rebuild(const AllowedPrograms& programs);
    // Frees every button.
    void free();

    const std::vector<QPointer<QPushButton>>& buttons() const { return buttons_; }

Q_SIGNALS:
    // The button of the program at index (in the list given to the last rebuild) was clicked.
    void clicked(std::size_t index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* panel_;
    int first_row_;
    std::vector<QPointer<QPushButton>> buttons_;
};

}  // namespace tn
