// The program's main entry: the application configuration from the command line, the
// messenger's login settings and application, configured and run in the main loop.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ImLoginSettings;
class PiApp;
class PixAppConfig;

// Refers to every world-object factory built into the program, so that a link keeps them and
// their registrations exist before the application starts.
void ReferenceProgramDiraFactories();

// Makes the application that the entry names, configures and runs.
using ZuvuvaAppMaker = PiApp* (*)(ImLoginSettings* settings);

// The messenger application with the login settings.
PiApp* MakeZuvuvaImApp(ImLoginSettings* settings);

// The entry over a parsed configuration: options, initialize, login settings, the application
// from maker, named "ImApp", configured, then the main loop (which ends the process). Returns 0
// should the loop return.
int ZuvuvaMainWithConfig(PixAppConfig* config, ZuvuvaAppMaker maker);

// The entry over the words of the command line after the program's path.
int ZamtaMainWords(int count, const char* const* words);
int ZamtaMainWordsWith(int count, const char* const* words, ZuvuvaAppMaker maker);

// The entry over command-line text: argv[1] is the text (argc 2).
int zamtaMain(int argc, char** argv);
