/*
 * Hands out one shared instance of each service, with a single mutex guarding the pointers. A
 * getter returns the object put in by the matching setter if there is one; otherwise it builds its
 * default on the first such call and keeps it. A setter swaps only the override pointer, so a
 * default already built keeps its state while a fake is in use.
 */
#include "platform/services.h"

#include "platform/enginespeech.h"
#include "platform/inputsource.h"
#include "platform/notesynth.h"
#include "platform/scripts.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {
// The defaults live until the process ends: threads of theirs may still be finishing then.
std::mutex g_mutex;
// Null means no override. The lock covers the lookup and not the use, so an installed object must
// outlive every reference handed out.
ScriptRunner* g_scripts = nullptr;
NoteSynth* g_notes = nullptr;
InputSource* g_input = nullptr;
Speech* g_defaultSpeech = nullptr;
ScriptRunner* g_defaultScripts = nullptr;
NoteSynth* g_defaultNotes = nullptr;
InputSource* g_defaultInput = nullptr;
} // namespace

Speech& speech()
{
    // Held across the check and the construction, so two first calls cannot build two instances.
    // The mutex is not recursive: a default's constructor must not call these functions.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_defaultSpeech)
        g_defaultSpeech = new EngineSpeech;
    return *g_defaultSpeech;
}

ScriptRunner& scripts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_scripts)
        return *g_scripts;
    if (!g_defaultScripts)
        g_defaultScripts = new LinuxScripts;
    return *g_defaultScripts;
}

NoteSynth& noteSynth()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_notes)
        return *g_notes;
    if (!g_defaultNotes)
        g_defaultNotes = new NoteSynth;
    return *g_defaultNotes;
}

InputSource& inputSource()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_input)
        return *g_input;
    if (!g_defaultInput)
        g_defaultInput = new LinuxInputSource;
    return *g_defaultInput;
}

void setScripts(ScriptRunner* s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripts = s;
}

void setNoteSynth(NoteSynth* n)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notes = n;
}

void setInputSource(InputSource* i)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_input = i;
}

} // namespace platform
