#include "jobs/row_record.h"

#include <cstring>

#include "base/bounded_text.h"

namespace {

const unsigned char kMark[4] = {0x1E, 'D', 'R', 'W'};

// The record's texts, in their order, with the fields they are read into.
struct TextField {
    char* text;
    size_t capacity;
};
std::array<TextField, kRowRecordTexts> FieldsOf(JobRow& row)
{
    return {{{row.dateTime, sizeof row.dateTime},
             {row.jobFile, sizeof row.jobFile},
             {row.type, sizeof row.type},
             {row.keyOrModule, sizeof row.keyOrModule},
             {row.message, sizeof row.message},
             {row.voiceFile, sizeof row.voiceFile},
             {row.reference, sizeof row.reference},
             {row.archivePath, sizeof row.archivePath}}};
}
std::array<const char*, kRowRecordTexts> TextsOf(const JobRow& row)
{
    const std::array<const char*, kJobRowColumns> columns = ColumnTexts(row);
    std::array<const char*, kRowRecordTexts> texts;
    for (size_t i = 0; i < kJobRowColumns; ++i) texts[i] = columns[i];
    texts[kJobRowColumns] = row.archivePath;
    return texts;
}
static_assert(kRowRecordTexts == 8, "the seven column texts and the archive path");

uint32_t Crc32(const unsigned char* data, size_t size)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Put(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t Get(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

bool BeginsWithMark(const unsigned char* at, size_t rest)
{
    return rest >= sizeof kMark && memcmp(at, kMark, sizeof kMark) == 0;
}

// The size a record at `at` claims, 0 when it claims none a record can have.
size_t ClaimedSize(const unsigned char* at, size_t rest)
{
    if (!BeginsWithMark(at, rest) || rest < 8) return 0;
    const uint64_t size = Get(at + 4, 4);
    return size >= kRowRecordMinSize && size <= kRowRecordMaxSize ? static_cast<size_t>(size) : 0;
}

}  // namespace

size_t EncodeRowRecord(const JobRow& row, bool relativePath, uint64_t sequence, uint32_t generation, char* out,
                       size_t capacity)
{
    const std::array<const char*, kRowRecordTexts> texts = TextsOf(row);
    size_t size = kRowRecordMinSize;
    for (const char* text : texts) size += strlen(text);
    if (size > capacity || size > kRowRecordMaxSize) return 0;
    unsigned char* at = reinterpret_cast<unsigned char*>(out);
    memcpy(at, kMark, sizeof kMark);
    Put(at + 4, size, 4);
    Put(at + 8, sequence, 8);
    Put(at + 16, generation, 4);
    at[20] = row.status == JobStatus::Done ? 0 : 1;
    at[21] = relativePath ? 1 : 0;
    size_t pos = kRowRecordHeadSize;
    for (const char* text : texts) {
        const size_t length = strlen(text);
        Put(at + pos, length, 2);
        memcpy(at + pos + 2, text, length);
        pos += 2 + length;
    }
    Put(at + pos, Crc32(at, pos), 4);
    return size;
}

namespace {

// Whether the `size` bytes at `at` are one whole record: its frame first
// (mark, size, status, the texts' lengths filling it exactly, each within
// its row's capacity), which is cheap and turns away nearly every position
// of a damaged run, then its texts and its CRC.
bool IsWholeRecord(const unsigned char* at, size_t size, uint64_t* sequence, uint32_t* generation)
{
    if (ClaimedSize(at, size) != size) return false;
    if (at[20] > 1 || at[21] > 1) return false;
    JobRow capacities;
    size_t pos = kRowRecordHeadSize;
    size_t pathAt = 0, pathLength = 0;
    for (const TextField& field : FieldsOf(capacities)) {
        if (size - 4 - pos < 2) return false;
        const size_t length = static_cast<size_t>(Get(at + pos, 2));
        pos += 2;
        if (length >= field.capacity || length > size - 4 - pos) return false;
        pathAt = pos;
        pathLength = length;
        pos += length;
    }
    if (pos != size - 4) return false;
    if (Get(at + size - 4, 4) != Crc32(at, size - 4)) return false;
    pos = kRowRecordHeadSize;
    for (size_t i = 0; i < kRowRecordTexts; ++i) {
        const size_t length = static_cast<size_t>(Get(at + pos, 2));
        if (memchr(at + pos + 2, '\0', length)) return false;
        pos += 2 + length;
    }
    if (at[21] == 1) {
        char path[sizeof JobRow::archivePath];
        memcpy(path, at + pathAt, pathLength);
        path[pathLength] = '\0';
        if (!StaysInsideFolder(path)) return false;
    }
    *sequence = Get(at + 8, 8);
    *generation = static_cast<uint32_t>(Get(at + 16, 4));
    return true;
}

// Where the next whole record begins after `from`, or `size` when none does.
size_t NextWholeRecord(const unsigned char* bytes, size_t size, size_t from)
{
    uint64_t sequence = 0;
    uint32_t generation = 0;
    for (size_t pos = from; pos < size; ++pos) {
        const size_t claimed = ClaimedSize(bytes + pos, size - pos);
        if (claimed > 0 && claimed <= size - pos && IsWholeRecord(bytes + pos, claimed, &sequence, &generation))
            return pos;
    }
    return size;
}

}  // namespace

bool DecodeRowRecord(const char* data, size_t size, RowRecord* record)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(data);
    RowRecord read;
    if (!IsWholeRecord(at, size, &read.sequence, &read.generation)) return false;
    read.row.status = at[20] == 0 ? JobStatus::Done : JobStatus::Error;
    read.relativePath = at[21] == 1;
    size_t pos = kRowRecordHeadSize;
    for (const TextField& field : FieldsOf(read.row)) {
        const size_t length = static_cast<size_t>(Get(at + pos, 2));
        memcpy(field.text, at + pos + 2, length);
        field.text[length] = '\0';
        pos += 2 + length;
    }
    *record = read;
    return true;
}

void SetRowRecordGeneration(char* record, size_t size, uint32_t generation)
{
    unsigned char* at = reinterpret_cast<unsigned char*>(record);
    Put(at + 16, generation, 4);
    Put(at + size - 4, Crc32(at, size - 4), 4);
}

// Each position begins a whole record, or one that runs past the bytes
// with no whole record behind it (a record cut short at the end, unread:
// the scan ends there), or is damaged; a damaged run ends where the next
// whole record begins, found by its mark and proved whole, so a record cut
// by a kill costs only itself, however long it claimed to be.
RowScan ScanRowRecords(const char* data, size_t size, uint64_t offset)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    RowScan scan;
    size_t pos = 0;
    size_t damagedFrom = SIZE_MAX;
    // The next whole record's start, once looked for from a record cut short.
    size_t nextWhole = 0;
    const auto endDamage = [&](size_t at) {
        if (damagedFrom == SIZE_MAX) return;
        scan.spans.push_back({RowSpan::Kind::Damaged, offset + damagedFrom, at - damagedFrom, 0, 0});
        damagedFrom = SIZE_MAX;
    };
    while (pos < size) {
        const size_t rest = size - pos;
        const size_t claimed = ClaimedSize(bytes + pos, rest);
        uint64_t sequence = 0;
        uint32_t generation = 0;
        if (claimed > 0 && claimed <= rest && IsWholeRecord(bytes + pos, claimed, &sequence, &generation)) {
            endDamage(pos);
            scan.spans.push_back({RowSpan::Kind::Record, offset + pos, claimed, sequence, generation});
            pos += claimed;
            continue;
        }
        // A record's beginning whose end is not there yet: a mark's first
        // bytes, or a mark whose size runs past the bytes.
        const bool cutShort =
            claimed > rest || (rest < 8 && memcmp(bytes + pos, kMark, rest < sizeof kMark ? rest : sizeof kMark) == 0);
        if (cutShort) {
            if (nextWhole <= pos) nextWhole = NextWholeRecord(bytes, size, pos + 1);
            if (nextWhole == size) {
                endDamage(pos);
                scan.end = offset + pos;
                return scan;
            }
        }
        if (damagedFrom == SIZE_MAX) damagedFrom = pos;
        ++pos;
    }
    endDamage(size);
    scan.end = offset + size;
    return scan;
}

RowRead ReadRowJournal(const RowJournalPlace& place, uint64_t fileSize, uint64_t fileIndex, const char* data,
                       size_t size, uint64_t offset, bool wholeFile)
{
    RowRead read;
    // Another file under the journal's name (the journal removed and made
    // anew): every row in it is new to this reader, whatever its number.
    const bool otherFile = place.known && fileIndex != place.fileIndex;
    if (otherFile && !wholeFile) {
        read.needsWholeFile = true;
        return read;
    }
    const RowScan scan = ScanRowRecords(data, size, offset);
    if (!wholeFile && !scan.spans.empty()) {
        const RowSpan& first = scan.spans.front();
        if (first.kind != RowSpan::Kind::Record || first.generation != place.generation ||
            first.sequence != place.lastSequence + 1) {
            read.needsWholeFile = true;
            return read;
        }
    }
    // The file's generation is that of its last record.
    uint32_t lastGeneration = otherFile ? 0 : place.generation;
    for (const RowSpan& span : scan.spans)
        if (span.kind == RowSpan::Kind::Record) lastGeneration = span.generation;
    RowJournalPlace next = place;
    next.known = true;
    next.end = scan.end;
    next.fileSize = fileSize;
    next.fileIndex = fileIndex;
    next.generation = lastGeneration;
    if (wholeFile) next.records = 0;
    if (otherFile) next.lastSequence = 0;
    // A file rewritten or replaced since the last read is new throughout.
    const bool allNew = !place.known || otherFile || fileSize < place.end || lastGeneration != place.generation;
    for (const RowSpan& span : scan.spans) {
        if (span.kind == RowSpan::Kind::Damaged) {
            if (!wholeFile || allNew || span.offset + span.size > place.end) read.damaged.push_back(span);
            continue;
        }
        ++next.records;
        // Only rows newer than the newest read: a rewrite copies rows already
        // read, one cut short leaves older rows behind its copies, and a file
        // cut short holds only rows already read.
        if (span.sequence <= next.lastSequence) continue;
        read.rows.push_back(span);
        next.lastSequence = span.sequence;
    }
    read.place = next;
    return read;
}

bool ReadsWholeFile(const RowJournalPlace& place, uint64_t fileSize, uint64_t limit)
{
    return !place.known || fileSize < place.end || fileSize - place.end > limit;
}

bool RelativeToFolder(const char* fullPath, const char* fullFolder, char* out, size_t capacity)
{
    size_t folder = strlen(fullFolder);
    // "X:\" and "\\?\X:\" end in their separator already.
    while (folder > 0 && fullFolder[folder - 1] == '\\') --folder;
    if (folder == 0 || _strnicmp(fullPath, fullFolder, folder) != 0 || fullPath[folder] != '\\') return false;
    const char* rest = fullPath + folder + 1;
    return StaysInsideFolder(rest) && CopyText(out, capacity, rest);
}

bool StaysInsideFolder(const char* relativePath)
{
    if (relativePath[0] == '\0' || relativePath[0] == '\\' || relativePath[0] == '/' || strchr(relativePath, ':'))
        return false;
    const char* step = relativePath;
    for (;;) {
        const char* end = step;
        while (*end != '\0' && *end != '\\' && *end != '/') ++end;
        const size_t length = static_cast<size_t>(end - step);
        if (length == 0) return false;
        // ".." and what the platform trims to it ("..", ". .", "...").
        bool dotsAndBlanks = true;
        for (const char* c = step; c < end; ++c)
            if (*c != '.' && *c != ' ') dotsAndBlanks = false;
        if (dotsAndBlanks) return false;
        if (*end == '\0') return true;
        step = end + 1;
    }
}

bool LiesInside(const char* fullPath, const char* fullFolder)
{
    size_t folder = strlen(fullFolder);
    while (folder > 0 && fullFolder[folder - 1] == '\\') --folder;
    if (folder == 0 || _strnicmp(fullPath, fullFolder, folder) != 0) return false;
    return fullPath[folder] == '\0' || fullPath[folder] == '\\';
}
