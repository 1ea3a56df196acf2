#pragma once
// The host's X tools, run from a test under Wine: xdotool for real input and
// ImageMagick for what the screen shows.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Runs a host program (full Unix path) with the argument text (no spaces inside
// an argument); true when it ended with 0.
bool RunUnix(const std::wstring& program, const std::wstring& args);
// xdotool with the argument text.
bool XDoTool(const std::wstring& args);
// A left click at a screen point: press, optionally move, release.
bool ClickAt(POINT press, POINT release);
// Saves the whole screen as a PNG (a Windows path) and reads back one region as
// 0xRRGGBB values, row by row; empty when it fails.
std::vector<uint32_t> ScreenShot(const std::wstring& pngPath, const RECT& region);
// The Unix path of a Windows path on drive Z: (the host's root).
std::wstring UnixPath(const std::wstring& windowsPath);
