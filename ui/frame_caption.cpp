#include "ui/frame_caption.h"

namespace {

constexpr char kEllipsis[] = "...";

// Where the folder's own name begins: after its last backslash, a
// backslash that ends it not counted; 0 when it has none.
size_t LastPartAt(const std::string& folder)
{
    if (folder.size() < 2) return 0;
    const size_t slash = folder.find_last_of('\\', folder.size() - 2);
    return slash == std::string::npos ? 0 : slash;
}

}  // namespace

std::string FitFolderCaption(const std::string& text, const std::string& folder, int width,
                             const std::function<int(const std::string&)>& measure)
{
    if (folder.empty() || measure(text) <= width) return text;
    const size_t at = text.rfind(folder);
    if (at == std::string::npos) return text;
    const std::string before = text.substr(0, at);
    const std::string after = text.substr(at + folder.size());
    const auto with = [&](const std::string& shortened) { return before + shortened + after; };

    // Its beginning, as much as fits, and its own name whole.
    const size_t lastPart = LastPartAt(folder);
    if (lastPart > 0) {
        const std::string tail = folder.substr(lastPart);
        for (size_t keep = lastPart; keep-- > 0;) {
            const std::string candidate = with(folder.substr(0, keep) + kEllipsis + tail);
            if (measure(candidate) <= width) return candidate;
        }
    }
    // Its beginning and end around the middle, the beginning one longer.
    for (size_t keep = folder.size(); keep-- > 0;) {
        const size_t front = (keep + 1) / 2;
        const size_t back = keep - front;
        const std::string candidate = with(folder.substr(0, front) + kEllipsis + folder.substr(folder.size() - back));
        if (measure(candidate) <= width) return candidate;
    }
    return with(kEllipsis);
}

int FrameCaptionRoom(int frameWidth, int charWidth)
{
    // The caption begins about a character in from the frame's edge; it
    // ends early enough to leave some of the frame's top line to the
    // right of it, so that its end shows as an end.
    return frameWidth - 4 * charWidth;
}

void ShowFittedFrameCaption(HWND frame, const char* text, const char* folder, const std::string& ownCaption)
{
    if (!text) {
        SetWindowTextA(frame, ownCaption.c_str());
        return;
    }
    std::string shown = text;
    HDC dc = GetDC(frame);
    if (dc) {
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(frame, WM_GETFONT, 0, 0)));
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        RECT client = {};
        GetClientRect(frame, &client);
        const auto measure = [dc](const std::string& candidate) {
            SIZE size = {};
            GetTextExtentPoint32A(dc, candidate.c_str(), static_cast<int>(candidate.size()), &size);
            return static_cast<int>(size.cx);
        };
        shown = FitFolderCaption(text, folder ? folder : "", FrameCaptionRoom(client.right, metrics.tmAveCharWidth),
                                 measure);
        SelectObject(dc, old);
        ReleaseDC(frame, dc);
    }
    SetWindowTextA(frame, shown.c_str());
}
