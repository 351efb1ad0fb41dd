#pragma once
// The process-wide sound, speech, script and input-source services, made on first use.
// Tests install fakes; passing nullptr brings the default back. The caller keeps ownership.
namespace platform {

class Speech;
class ScriptRunner;
class NoteSynth;
class InputSource;

Speech& speech();
ScriptRunner& scripts();
NoteSynth& noteSynth();
InputSource& inputSource();

void setSpeech(Speech* s);
void setScripts(ScriptRunner* s);
void setNoteSynth(NoteSynth* n);
void setInputSource(InputSource* i);

} // namespace platform
