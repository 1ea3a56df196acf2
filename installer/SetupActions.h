#pragma once
// What the package asks of us around installing and removing the program:
// ending a running Tidewell, removing its logon task, carrying the user's own
// rules from the old rule database into the new one on an upgrade, and
// removing the user's data folder when asked to.
//
// Each answers whether it did what it was asked; nothing here shows a window.

#include <string>

// Asks every Tidewell main window whose program lies in the folder to exit
// ($0526) and waits for those programs; then ends whatever still runs from the
// folder (copies in other sessions, a hung program, a console scan). True
// when nothing runs from the folder afterwards.
bool StopInstalledPrograms(const std::wstring& folder);

// After the package's own file removal: waits a while for other programs to
// let go of the hook installers and libraries (a hooked program unloads them
// some time after the hooks are gone), deletes those still in the folder and
// the folder when it is empty; what is still held goes at the next restart.
// True when nothing was left for the restart.
bool ReleaseFolder(const std::wstring& folder);

// Removes the logon task "Tidewell" from both schedulers' stores. True when
// neither holds it afterwards.
bool RemoveLogonTasks(const std::wstring& folder);

// Copies the folder's Dovozoza.do to the saved file (a fresh copy). True when
// it was copied or there is no database to save.
bool SaveUserRules(const std::wstring& folder, const std::wstring& savedFile);

// Carries the user's own program and window rules (user = 1) of the saved
// database into the folder's new Dovozoza.do, in one transaction, and deletes
// the saved file. A rule whose key the new file already holds gets the user's
// option. True when there was nothing to carry or every rule arrived; on a
// failure the new file is left as installed and the saved file is kept.
bool MergeUserRules(const std::wstring& folder, const std::wstring& savedFile);

// Removes %APPDATA%\Tidewell of the user this runs as. True when it is gone.
bool RemoveUserData();
