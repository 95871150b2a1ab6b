// The job list frame's caption as it fits the frame. The watcher's text of
// its folder's state names the state (and its time) first and the folder
// after it; when the whole is wider than the frame, the folder is
// shortened in its middle, keeping its own name at the end, so that the
// state is never cut off, at any width and any DPI.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// `text` as it fits `width` pixels by `measure` (the width of a text): as
// it is when it fits or when `folder` is empty or not in it, else with the
// folder's last place in it shortened with "...": its beginning and its
// last part ("...\kelbrin-alarms"), and when even that is too wide, its
// beginning and end around the middle. When nothing fits, the folder is
// "..." alone and the frame cuts the rest.
std::string FitFolderCaption(const std::string& text, const std::string& folder, int width,
                             const std::function<int(const std::string&)>& measure);

// The room for a caption in a frame `frameWidth` pixels wide whose font
// has the average character width `charWidth`: the frame's width less the
// gaps at its two ends (four characters in all).
int FrameCaptionRoom(int frameWidth, int charWidth);

// The frame `frame` shows `text` (null: `ownCaption`), fitted to its width
// in its own font.
void ShowFittedFrameCaption(HWND frame, const char* text, const char* folder, const std::string& ownCaption);
