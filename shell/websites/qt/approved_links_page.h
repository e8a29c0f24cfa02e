#pragma once

#include <QWidget>
#include <functional>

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
    // add_website opens the add-website form, which appends the new site to the columns; the page
    // shows the site when the call returns. Without it "Add New Website" is disabled.
    ApprovedLinksPage(Sites sites, IDialogs& dialogs, std::function<void()> add_website,
                      QWidget* parent = nullptr);
    ~ApprovedLinksPage() override;

    // Shows the lists again after someone else changed them (a form that adds a site without
    // returning first, an update that replaced the suggestions).
    void reload();
    // Hands over (or takes back, with an empty one) the add-website form's opener after construction:
    // the form is made once the whole shell is, after this page.
    void setAddWebsite(std::function<void()> add_website);

    // "Add New Website".
    void Button4Click();
    // "Remove Website": after a "Warning" confirmation, the selected site leaves the columns.
    void Button6Click();
    // "Add Website to Approved List": the selected suggestion becomes the last approved site.
    void Button1Click();

private:
    Sites sites_;
    IDialogs& dialogs_;
    std::function<void()> add_website_;
    ByteListModel* titles_ = nullptr;
    ByteListModel* suggestions_ = nullptr;
    QListView* TitleList = nullptr;
    QPushButton* Button4 = nullptr;  // "Add New Website"
    QPushButton* Button6 = nullptr;  // "Remove Website"
    QListView* SuggestedWebsitesListBox = nullptr;
    QPushButton* Button1 = nullptr;  // "Add Website to Approved List"
};

}  // namespace tn
