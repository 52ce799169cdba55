#pragma once

namespace kestrova {

// System sound codes played before message dialogs.
enum SoundCode : int {
    soundStop = 16,        // error
    soundQuestion = 32,    // question
    soundExclamation = 48, // warning
    soundAsterisk = 64,    // information
};

// The system's message sounds behind an interface, so that tests can hear what would have been played.
class Sound
{
public:
    virtual ~Sound() = default;
    virtual void play(int code) = 0;

    static Sound& instance();
    // Replaces the process-wide sound player (tests); nullptr restores the system one. Not owned.
    static void setInstance(Sound* sound);
};

} // namespace kestrova
