// Opening the shell's sounds: only a regular file with a wave header gives a player.
#include "platform/linux/qt_sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/idle_pipe.h"
#include "support/qt_support.h"
#include "support/temp_dir.h"

namespace tn {
namespace {

// A wave file's header without sound data is enough for the check made on opening.
std::string waveHeader() {
    return std::string("RIFF\x24\0\0\0WAVE", 12);
}

// A named pipe (opening it would wait for a writer and hold up start-up) or a device in a sound's place
// gives no player, as a missing or broken file does.
TEST(QtSound, OnlyARegularWaveFileOpens) {
    test::qtApp();
    const test::TempDir dir;
    dir.write("tick.wav", waveHeader());
    dir.write("text.wav", "not a wave file");
    const test::IdlePipe pipe(dir.file("pipe.wav"));
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.wav").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("tick.wav").c_str(), dir.file("link.wav").c_str()), 0);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"tick.wav", true},  {"link.wav", true},  {"text.wav", false},
        {"pipe.wav", false}, {"zero.wav", false}, {"missing.wav", false},
    };
    QtSoundSystem sounds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sounds.open(dir.file(c.name)) != nullptr, c.opens);
    }
    EXPECT_FALSE(pipe.readerWasStuck());
}

}  // namespace
}  // namespace tn
