#pragma once

#include <QWidget>

#include "core/text_list.h"
#include "websites/site_record.h"

class QListView;
class QPushButton;

namespace tn {

class ByteListModel;
class IDialogs;

// The administration panel's "Approved Links" page `WebsitesTAB1`: the titles of the approved sites
// with buttons to add a site through the add-website form or remove one, and the suggested sites
// with a button to adopt one. The lists are views over the model's lists; edits change the model in
// memory, and the settings save writes "files/sites.ini" and reloads the carousel.
class ApprovedLinksPage final : public QWidget {
    Q_OBJECT
public:
    struct Sites {
        TextList& record_lines;             // ListBox1
        SiteColumns& columns;               // TitleList, LinkList, ImageList
        const TextList& suggested_records;  // SuggestedSiteLinks
        const TextList& suggested_titles;   // SuggestedWebsitesListBox
    };
    // "Add New Website" starts disabled: the add-website form is made once the whole shell is, after
    // this page (setAddWebsiteEnabled).
    ApprovedLinksPage(Sites sites, IDialogs& dialogs, QWidget* parent = nullptr);
    ~ApprovedLinksPage() override;

    // Shows the lists again after someone else changed them (a form that adds a site without
    // returning first, an update that replaced the suggestions).
    void reload();
    // Enables "Add New Website" once something answers addWebsiteRequested.
    void setAddWebsiteEnabled(bool enabled);

    // "Add New Website".
    void Button4Click();
    // "Remove Website": after a "Warning" confirmation, the selected site leaves the columns.
    void Button6Click();
    // "Add Website to Approved List": the selected suggestion becomes the last approved site.
    void Button1Click();

Q_SIGNALS:
    // "Add New Website": the receiver opens the add-website form, which appends the new site to the
    // columns; the page shows the site once the receiver returns.
    void addWebsiteRequested();

private:
    Sites sites_;
    IDialogs& dialogs_;
    ByteListModel* titles_ = nullptr;
    ByteListModel* suggestions_ = nullptr;
    QListView* TitleList = nullptr;
    QPushButton* Button4 = nullptr;  // "Add New Website"
    QPushButton* Button6 = nullptr;  // "Remove Website"
    QListView* SuggestedWebsitesListBox = nullptr;
    QPushButton* Button1 = nullptr;  // "Add Website to Approved List"
};

}  // namespace tn
