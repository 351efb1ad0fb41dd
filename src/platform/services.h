#pragma once
// The process-wide sound, speech, script and input-source services, made on first use.
// Tests install fakes for the script runner, the note synthesizer and the input source;
// passing nullptr brings the default back. The caller keeps ownership.
// Speech has one seam only, where the window reaches it: singing/speechport.h (the
// script host takes its speech per instance, LinuxScripts::setSpeech).
namespace platform {

class Speech;
class ScriptRunner;
class NoteSynth;
class InputSource;

Speech& speech();
ScriptRunner& scripts();
NoteSynth& noteSynth();
InputSource& inputSource();

void setScripts(ScriptRunner* s);
void setNoteSynth(NoteSynth* n);
void setInputSource(InputSource* i);

} // namespace platform
