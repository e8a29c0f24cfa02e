#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tn {

// Opening files, shortcuts, addresses and programs the way a Linux desktop does.
//
// open(verb, file, parameters, working_folder), for the verb "" or "open" (any letter case; other
// verbs have no counterpart here and fail):
// - a ".desktop" entry runs its Exec command (field codes removed) in its Path folder, or in
//   working_folder when it names none;
// - a ".lnk" shell link opens its target as below, in the link's working folder when it has one
//   (a link whose target is another link fails);
// - a regular file this user may execute runs, with `parameters` as its arguments (split as an
//   Exec line is);
// - any other existing file or folder, and an address with a scheme ("https:", "mailto:"), is handed
//   to the opener program (xdg-open), which starts the user's program for it;
// - a name that is no file is read as a command line as desktop entries write it ("gimp",
//   "/usr/bin/game --fullscreen"): shortcut targets taken from desktop entries look like that.
//   Anything else fails.
// start(program, working_folder) runs program, the path of an executable taken as it stands, or,
// when no file has that name, the command line it holds as above.
//
// Every program runs detached: in a session of its own, with standard input from /dev/null, the
// shell's other descriptors closed, default signal handling and the shell's environment; the shell
// never has to reap it. A call succeeds once the program's exec has succeeded; it fails when the
// program or the working folder cannot be found or used. For a document or an address that success
// is the opener's start: whether the opener finds a program for it is not waited for.
//
// A program's processes are told by their session: each program runs in a new session, which the
// processes it starts inherit (a program started through the opener included), so a program stays
// recognisable after its first process has ended or handed over to another. A process that makes a
// session of its own leaves its program. The id of a program is its session's id.
class LinuxShellOpen final : public IShellOpen {
public:
    // links reads the shortcuts; opener is the program that documents and addresses are given to,
    // found in PATH when it holds no "/".
    explicit LinuxShellOpen(IShellLinks& links, std::string opener = "xdg-open");

    bool open(const std::string& verb, const std::string& file, const std::string& parameters,
              const std::string& working_folder) override;
    bool start(const std::string& program, const std::string& working_folder) override;
    std::optional<int> lastProgram() const override { return last_program_; }
    // Whether a process of that session is alive (not a zombie), as /proc shows it.
    bool running(int program) override;
    // The session of the process, when it is one of the programs' sessions; this process's id when
    // the process descends from this one (its parent chain in /proc leads here).
    std::optional<int> programOf(int pid) override;

    // Runs arguments[0] (found in PATH when it holds no "/") with the arguments, detached as above.
    // Returns the id of the new session the program runs in, or nullopt when it did not start.
    static std::optional<int> spawnDetached(const std::vector<std::string>& arguments,
                                            const std::string& working_folder);

private:
    // Runs spawnDetached and remembers the program it started.
    bool spawn(const std::vector<std::string>& arguments, const std::string& working_folder);

    bool openFile(const std::string& file, const std::string& parameters, const std::string& working_folder,
                  bool follow_links);

    IShellLinks& links_;
    std::string opener_;
    std::optional<int> last_program_;
    std::set<int> programs_;  // every session started
};

}  // namespace tn
