/*
 * Checks decidePasswordEntry against a table of stored password lines and typed entries. Each case
 * fixes the decision's kind and whether the entry is cleared. The message must be "Incorrect
 * Password!" only on Refuse, and releases() must hold only for Accept and NoPasswordStored. The
 * final check ties the decision to passwordMatches, so the prompt and the plain comparison agree
 * on which entries get in.
 */
#include "access/password_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "access/scramble.h"

namespace tn {
namespace {

TEST(PasswordPromptTest, DecidesEachEntryAgainstTheStoredPassword) {
    using Kind = PasswordPromptDecision::Kind;
    const std::string stored = ScrambleText("Secret1");
    // Typing the scrambled line itself is refused, so only the plain text matches. "Nothing
    // stored, something typed" is the only case that clears the entry.
    const struct {
        const char* name;
        std::string stored_line0;
        std::string typed;
        Kind kind;
        bool clear_entry;
    } cases[] = {
        {"match", stored, "Secret1", Kind::Accept, false},
        {"letter case differs", stored, "secret1", Kind::Refuse, false},
        {"prefix only", stored, "Secret", Kind::Refuse, false},
        {"longer", stored, "Secret12", Kind::Refuse, false},
        {"the scrambled line typed as it stands", stored, stored, Kind::Refuse, false},
        {"empty entry, password stored", stored, "", Kind::Ignore, false},
        {"nothing stored, nothing typed", "", "", Kind::NoPasswordStored, false},
        {"nothing stored, something typed", "", "x", Kind::Refuse, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PasswordPromptDecision d = decidePasswordEntry(c.stored_line0, c.typed);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.clear_entry, c.clear_entry);
        EXPECT_EQ(d.message, c.kind == Kind::Refuse ? "Incorrect Password!" : "");
        // Accept and NoPasswordStored both release, but only Accept reports a stored password.
        EXPECT_EQ(d.releases(), c.kind == Kind::Accept || c.kind == Kind::NoPasswordStored);
        EXPECT_EQ(d.passwordStored(), c.kind == Kind::Accept);
        // The prompt lets in exactly the entries that match the stored line.
        EXPECT_EQ(d.releases(), passwordMatches(c.stored_line0, c.typed));
    }
}

}  // namespace
}  // namespace tn
