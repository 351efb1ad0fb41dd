#pragma once
// Connects the window's singing, scripts and note players to the platform's engine,
// synthesizer and script layer. The program does this once at start-up; tests that
// want the real sound call it too.

void installPlatformServices();
