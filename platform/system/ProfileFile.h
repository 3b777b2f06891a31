#pragma once
// Reader and writer of profile files ("[Section]" headers and "Key=Value" lines), with the lookup
// rules the settings code was written against:
// - section and key names match whatever their letter case; the first match counts;
// - spaces around names and values are ignored, and a value in matching quotes loses them;
// - a read never returns more than (bufferSize - 1) characters, so a 255-character buffer gives
//   at most 254;
// - name lists are NUL-separated, each name followed by a NUL;
// - a missing file, section or key reads as the given default.
// Writes change only the lines they concern: comments, order, line ends and other sections stay
// as they were. They return nonzero on success and 0 when the file cannot be read or written.
// Files are UTF-8 text with "\n" or "\r\n" line ends; lines starting with ';' are comments.
#include <QString>

namespace ProfileFile {

inline constexpr int ValueBufferSize = 255;
inline constexpr int ListBufferSize = 8192;

// The value of key in section, or def when either is missing.
QString GetString(const QString& file, const QString& section, const QString& key, const QString& def,
                  int bufferSize = ValueBufferSize);
// The key names of section, each followed by a NUL; def when the section is missing. Only whole
// names that fit the buffer are returned.
QString GetKeyNames(const QString& file, const QString& section, const QString& def,
                    int bufferSize = ListBufferSize);
// The names of every section header in file order (a repeated header is listed again), each
// followed by a NUL; "" when the file is missing.
QString GetSectionNames(const QString& file, int bufferSize = ListBufferSize);

// Sets key = value in section, adding the section (at the end) or the key (after the section's
// last line) when missing; the file is created when it does not exist. Names and values that
// would read back as something else — a line break or NUL anywhere, '=' in a key, ']' in a
// section, a key that is empty or starts with '[' or ';' — are refused (result 0, nothing written).
int WriteString(const QString& file, const QString& section, const QString& key, const QString& value);
// Removes key from section (the first such line). Nothing to remove is a success.
int DeleteKey(const QString& file, const QString& section, const QString& key);
// Removes the section's header and every line up to the next header. Nothing to remove is a success.
int DeleteSection(const QString& file, const QString& section);

}  // namespace ProfileFile
