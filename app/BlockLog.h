#pragma once
// The block log: every block real-time protection makes is one line in one of
// three UTF-8 files in %APPDATA%\Tidewell\ (programs, shortcut files, pop-up
// windows), and the main window counts it.

#include <windows.h>

#include <string>

#include "protection/AdMonitor.h"

class TConfig;

// The folder of the log files: the user's application-data folder and "Tidewell\".
std::wstring BlockLogFolder();
// The log file of a kind (TMonitorLogType) in folder; empty for any other kind.
std::wstring BlockLogPath(int kind, const std::wstring& folder = BlockLogFolder());
// One line: the time in the user's "c" format (short date, a space, long
// time; no time at exactly midnight), four spaces, the text, CR LF.
std::wstring BlockLogLine(const SYSTEMTIME& time, const std::wstring& text);
// Appends a line with the current local time to the kind's file. Never fails
// towards the caller: a missing folder or a refused file loses the line.
void WriteBlockLog(int kind, const std::wstring& text, const std::wstring& folder = BlockLogFolder());

// The main window's answer to a block report: raises the kind's counter and
// logs the localised prefix followed by msg.
void RecordBlock(TConfig& config, TMonitorLogType type, const std::wstring& msg,
                 const std::wstring& folder = BlockLogFolder());
