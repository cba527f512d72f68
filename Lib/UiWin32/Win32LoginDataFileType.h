// The login-data file type (".ZLG", "application/zamta.login"): its registration in the
// registry's classes root (the current user's "Software\Classes") and as the freedesktop.org MIME
// type and desktop entry of the current user, and its removal. Nothing calls these at start-up.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Longest open command, terminator excluded.
constexpr size_t Win32OpenCommandChars = 1023;

// Removes from text, in place, every occurrence of option that is followed by white space or the
// end of the text; true when anything was removed.
bool RemoveCommandLineOption(char* text, const char* option);

// The open command for a command line (program, then its arguments): the line itself when it
// holds " -cdr"; otherwise "\"<program path>\" <arguments> -lbw -cdr" with " -install" and
// " -lbw" removed from the arguments, a relative program taken below currentFolder, at most
// 1,023 characters.
std::string Win32LoginDataOpenCommand(const char* commandLine, const char* currentFolder);

// The process's arguments joined into one command line (a word with a blank is quoted).
std::string Win32ProcessCommandLine(const std::vector<std::string>& args);

// The freedesktop.org files: the MIME package and the desktop entry whose Exec line runs program
// with arguments (each quoted) and the file.
std::string Win32LoginDataMimePackage();
std::string Win32LoginDataDesktopEntry(const std::string& program, const std::vector<std::string>& arguments);

// Writes the registry table, then "$XDG_DATA_HOME/mime/packages/zamta-login.xml" and
// "$XDG_DATA_HOME/applications/zamtaLoginData.desktop" (else below ~/.local/share), and runs
// update-mime-database and update-desktop-database when they are present.
void RegisterLoginDataFileType();
// Deletes ".ZLG", "zamtaLoginData" and the MIME database key with their subkeys, and the two
// files; the caches are refreshed the same way.
void UnregisterLoginDataFileType();
