#pragma once

#include <string_view>

namespace tn {

// What the password prompt does with an entry, given the scrambled password stored in line 0 of
// the settings (empty when none is stored).
struct PasswordPromptDecision {
    enum class Kind {
        Accept,            // a password is stored and the entry matches it: the locks are released
        NoPasswordStored,  // none is stored and nothing was typed: the parent is let in all the same
        Refuse,            // a wrong entry: the alert sound and `message`
        Ignore,            // an empty entry while a password is stored: nothing at all happens
    };
    Kind kind = Kind::Ignore;
    // For Refuse: the text the parent is shown.
    std::string_view message;
    // For Refuse: the entry is emptied (anything typed while no password is stored); a wrong entry
    // against a stored password stays for another try.
    bool clear_entry = false;

    // Whether the entry opens the administration panel.
    bool releases() const { return kind == Kind::Accept || kind == Kind::NoPasswordStored; }
    // Whether a password was stored when the entry was let in.
    bool passwordStored() const { return kind == Kind::Accept; }
};

// The prompt's decision. Byte for byte and case-sensitive, as passwordMatches.
PasswordPromptDecision decidePasswordEntry(std::string_view stored_line0, std::string_view typed);

}  // namespace tn
