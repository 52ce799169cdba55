#include "Sound.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrova {

namespace {

// Windows plays the sound the user chose for the code; other desktops have no such table,
// and a plain bell on every message would be noise, so they stay silent.
class SystemSound final : public Sound
{
public:
    void play(int code) override
    {
#ifdef _WIN32
        MessageBeep(UINT(code));
#else
        (void)code;
#endif
    }
};

Sound* g_override = nullptr;

} // namespace

Sound& Sound::instance()
{
    static SystemSound system;
    return g_override ? *g_override : system;
}

void Sound::setInstance(Sound* sound)
{
    g_override = sound;
}

} // namespace kestrova
