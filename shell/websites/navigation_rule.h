#pragma once

#include <string>
#include <string_view>

#include "websites/address_policy.h"
#include "websites/blocked_list.h"

namespace tn {

// One address in the two forms the block list is checked against: as the browser sends it
// (percent-encoded) and as a person reads it (decoded), so that an entry written in either form
// matches. The browsers' glue makes both from the engine's URL.
struct AddressForms {
    std::string_view encoded;
    std::string_view readable;
};

// The rule every browser of the shell and the request guard decide by: the data directory's
// AddressPolicy and the block list. The main window makes one and shares it; the block list is asked
// at every decision, so edits of the list take effect at once.
class NavigationRule {
public:
    // blocked must outlive the rule.
    NavigationRule(const std::string& data_dir, const BlockedList& blocked);

    // Whether the block list refuses the address in either of its forms. The readable form is asked
    // only when it differs from the encoded one.
    bool blocked(const AddressForms& url) const;

    // A navigation of a page (the pane, the pop-up window, the activities browser), frames and
    // redirects included: the address may be opened at all (AddressPolicy, on the encoded form) and
    // the block list does not refuse it.
    bool navigationAllowed(const AddressForms& url) const;

    // A request of a page that is not a service worker's script: a local file ("file:" scheme) only
    // where AddressPolicy lets it be opened, any address only when the block list does not refuse it.
    // Other schemes (ws, wss, …) meet only the block list: what a page may navigate to is its
    // navigation filter's business.
    bool requestAllowed(const AddressForms& url) const;

    // Whether the encoded address names a local file ("file:", letter case ignored).
    static bool isFile(std::string_view encoded);

private:
    AddressPolicy policy_;
    const BlockedList& blocked_;
};

}  // namespace tn
