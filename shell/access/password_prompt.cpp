/*
 * Turns the stored line and the typed entry into one of four outcomes, checking the
 * stored-password case before the no-password case.
 */
#include "access/password_prompt.h"

#include "access/scramble.h"

namespace tn {

PasswordPromptDecision decidePasswordEntry(std::string_view stored_line0, std::string_view typed) {
    using Kind = PasswordPromptDecision::Kind;
    constexpr std::string_view kIncorrect = "Incorrect Password!";
    if (!stored_line0.empty()) {
        if (passwordMatches(stored_line0, typed)) return {Kind::Accept, {}, false};
        if (typed.empty()) return {Kind::Ignore, {}, false};
        return {Kind::Refuse, kIncorrect, false};
    }
    // With nothing stored, any typed text is refused and cleared: "abc" gives Refuse with
    // clear_entry true.
    if (!typed.empty()) return {Kind::Refuse, kIncorrect, true};
    return {Kind::NoPasswordStored, {}, false};
}

}  // namespace tn
