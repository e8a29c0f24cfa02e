#include "websites/navigation_rule.h"

#include <utility>

namespace tn {

NavigationRule::NavigationRule(const std::string& data_dir, std::function<bool(std::string_view)> blocked)
    : policy_(data_dir), blocked_(std::move(blocked)) {}

bool NavigationRule::blocked(const AddressForms& url) const {
    if (blocked_(url.encoded)) return true;
    return url.readable != url.encoded && blocked_(url.readable);
}

bool NavigationRule::navigationAllowed(const AddressForms& url) const {
    return policy_.allows(url.encoded) && !blocked(url);
}

bool NavigationRule::requestAllowed(const AddressForms& url) const {
    if (isFile(url.encoded) && !policy_.allows(url.encoded)) return false;
    return !blocked(url);
}

bool NavigationRule::isFile(std::string_view encoded) {
    constexpr std::string_view kScheme = "file:";
    if (encoded.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = encoded[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

}  // namespace tn
