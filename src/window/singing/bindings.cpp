/*
 * Lists which MW method answers which event of the playback, voice, speaker, volume and text
 * controls. Controls and events are named by strings, so the compiler does not catch a misspelt
 * one. The play, speaker and title handlers serve whole control arrays and are told the member
 * that fired.
 */
#include "window/binder.h"
#include "window/mw.h"

// Singing: playback, voice, speakers, volume, AIFF, the phoneme area and the title field.
std::vector<binder::Binding> binder::singingBindings()
{
    // Ti0's Action leads to the method that starts each syllable, and syllableSung fires that same
    // event to go on without waiting for a tick. Some handlers, such as PlayCV_MouseEnter, have
    // empty bodies.
    return {
        bind("PlayCV", "MouseDown", &MW::PlayCV_MouseDown),
        bind("PlayCV", "MouseUp", &MW::PlayCV_MouseUp),
        bind("PlayCV", "MouseExit", &MW::PlayCV_MouseExit),
        bind("PlayCV", "MouseEnter", &MW::PlayCV_MouseEnter),
        bind("Ti0", "Action", &MW::Ti0_Action),
        bind("VoicePM", "Open", &MW::VoicePM_Open),
        bind("VoicePM", "Change", &MW::VoicePM_Change),
        bind("SpeakCV", "MouseDown", &MW::SpeakCV_MouseDown),
        bind("SpeakCV", "MouseUp", &MW::SpeakCV_MouseUp),
        bind("SpeakCV", "MouseExit", &MW::SpeakCV_MouseExit),
        bind("SpeakCV", "MouseEnter", &MW::SpeakCV_MouseEnter),
        bind("Ti1", "Action", &MW::Ti1_Action),
        bind("VolumeSL", "Open", &MW::VolumeSL_Open),
        bind("VolumeSL", "ValueChanged", &MW::VolumeSL_ValueChanged),
        bind("BBF", "Action", &MW::BBF_Action),
        bind("EFC", "KeyDown", &MW::EFC_KeyDown),
        bind("EFC", "GotFocus", &MW::EFC_GotFocus),
        bind("EFC", "TextChange", &MW::EFC_TextChange),
        bind("EF", "LostFocus", &MW::EF_LostFocus),
        bind("EF", "Open", &MW::EF_Open),
        bind("EF", "GotFocus", &MW::EF_GotFocus),
        bind("EF", "TextChange", &MW::EF_TextChange),
        bind("MP", "Open", &MW::MP_Open),
    };
}
