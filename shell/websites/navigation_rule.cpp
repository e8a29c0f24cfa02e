/*
 * Combines AddressPolicy and the block list into the navigation and request decisions, checking
 * both address forms against the list.
 */
#include "websites/navigation_rule.h"

#include "common/ascii_fold.h"

namespace tn {

NavigationRule::NavigationRule(const std::string& data_dir, const BlockedList& blocked)
    : policy_(data_dir), blocked_(blocked) {}

bool NavigationRule::blocked(const AddressForms& url) const {
    if (blocked_.blocks(url.encoded)) return true;
    // The second lookup is skipped when decoding changed nothing, since it would give the same
    // answer.
    return url.readable != url.encoded && blocked_.blocks(url.readable);
}

bool NavigationRule::navigationAllowed(const AddressForms& url) const {
    return policy_.allows(url.encoded) && !blocked(url);
}

bool NavigationRule::requestAllowed(const AddressForms& url) const {
    if (isFile(url.encoded) && !policy_.allows(url.encoded)) return false;
    return !blocked(url);
}

bool NavigationRule::isFile(std::string_view encoded) {
    return startsWithIgnoringAsciiCase(encoded, "file:");
}

}  // namespace tn
