/*
 * Picks an alarm's reference and builds from it the paths of its hand-off files, which differ only
 * in their extension.
 */
#include "jobs/alarm_reference.h"

#include <cstring>

#include "framework/bounded_text.h"
#include "jobs/command_text.h"

void ChooseAlarmReference(char (&out)[kAlarmReferenceCapacity], const char* refNbr, uint32_t seconds)
{
    if (strlen(refNbr) == 8 && !HoldsFileNameForbiddenChar(refNbr))
        CopyText(out, refNbr);
    else
        FormatTimeReference(out, seconds);
}

bool FormatHandOffPath(char (&out)[kHandOffPathCapacity], HandOffFile file, const char* reference)
{
    switch (file) {
    case HandOffFile::Marker:  return FormatText(out, sizeof out, "\\lum\\log\\%s.l1", reference);
    case HandOffFile::Message: return FormatText(out, sizeof out, "\\lum\\log\\%s.msg", reference);
    case HandOffFile::Mail:    return FormatText(out, sizeof out, "\\lum\\log\\%s.eml", reference);
    }
    // Reached only for a value that is none of the enumerators; the caller then gets an empty
    // text, not an unset buffer.
    out[0] = '\0';
    return false;
}
