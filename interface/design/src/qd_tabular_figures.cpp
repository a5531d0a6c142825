/*
 * Derives a renamed copy of an OpenType font whose characters lead straight to its tabular glyphs,
 * so that aligned figures need no font feature at run time. The derive method reads the table
 * directory, the character map and the 'tnum' substitutions, redirects the map through them, and
 * writes a new file with that map, new names and the other tables copied. Parsing goes through a
 * bounds-checked reader, and a failed read or a font with nothing to change ends in an empty
 * result. A separate process-wide table records which family has which twin.
 */
#include "interface/design/qd_tabular_figures.h"
#include "interface/design/qd_text_style.h"

#include <QHash>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quendrile::design {
namespace {

// Big-endian reads that refuse to run past the end of the data.
class Reader {
 public:
  explicit Reader(const QByteArray& data) : data_(data) {}
  // Comparing with the space left avoids adding offset and length, which could wrap. With 10 bytes
  // of data, offset 8 and length 4, the test is 4 <= 2 and fails.
  bool has(size_t offset, size_t length) const {
    return offset <= static_cast<size_t>(data_.size()) &&
           length <= static_cast<size_t>(data_.size()) - offset;
  }
  std::optional<uint16_t> u16(size_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(data_.constData()) + offset;
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  std::optional<uint32_t> u32(size_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(data_.constData()) + offset;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  }
  const QByteArray& data() const { return data_; }

 private:
  // Only a reference is held, so the font data must outlive the reader.
  const QByteArray& data_;
};

struct Table {
  // Offsets count from the start of the font file.
  uint32_t tag;
  uint32_t offset;
  uint32_t length;
};

// Packs four letters into the big-endian number that a font stores, so "cmap" becomes 0x636D6170.
// The fifth array element is the terminator.
constexpr uint32_t tagOf(const char (&name)[5]) {
  return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
         static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

// The table count sits at byte 4 and the 16-byte records start at byte 12, so the third record is
// at 44. One table reaching past the end rejects the font, which lets derive copy table bodies
// later without checking again.
std::optional<std::vector<Table>> readDirectory(const Reader& r) {
  const auto count = r.u16(4);
  if (!count) return std::nullopt;
  std::vector<Table> tables;
  for (uint16_t i = 0; i < *count; ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    const auto tag = r.u32(record);
    const auto offset = r.u32(record + 8);
    const auto length = r.u32(record + 12);
    if (!tag || !offset || !length || !r.has(*offset, *length)) return std::nullopt;
    tables.push_back({*tag, *offset, *length});
  }
  return tables;
}

// The pointer refers into the vector and is valid only while the vector stays unchanged. It is
// null when the tag is absent.
const Table* find(const std::vector<Table>& tables, uint32_t tag) {
  for (const Table& t : tables) {
    if (t.tag == tag) return &t;
  }
  return nullptr;
}

using CharMap = std::map<uint32_t, uint16_t>;

bool readFormat4(const Reader& r, size_t at, CharMap& out) {
  const auto segX2 = r.u16(at + 6);
  if (!segX2 || *segX2 % 2 != 0) return false;
  const size_t segs = *segX2 / 2;
  // Four parallel arrays follow the header, with two bytes of padding after the first. With 3
  // segments they start at 14, 22, 28 and 34 from the subtable.
  const size_t ends = at + 14;
  const size_t starts = ends + 2 * segs + 2;
  const size_t deltas = starts + 2 * segs;
  const size_t ranges = deltas + 2 * segs;
  for (size_t s = 0; s < segs; ++s) {
    const auto end = r.u16(ends + 2 * s);
    const auto start = r.u16(starts + 2 * s);
    const auto delta = r.u16(deltas + 2 * s);
    const auto range = r.u16(ranges + 2 * s);
    if (!end || !start || !delta || !range) return false;
    // The counter is wider than 16 bits, so it can pass an end of 0xFFFF. That code is skipped, as
    // it only marks the closing segment.
    for (uint32_t c = *start; c <= *end && c != 0xFFFF; ++c) {
      uint16_t glyph = 0;
      if (*range == 0) {
        // The sum wraps at 65536, which lets a delta act as a negative number: 0x30 plus 0xFFE3
        // gives glyph 0x13.
        glyph = static_cast<uint16_t>(c + *delta);
      } else {
        // The stored range counts from its own position in the array. With the array at 34,
        // segment 1 holding 4 puts its first glyph at 34 + 2 + 4 = 40.
        const size_t slot = ranges + 2 * s + *range + 2 * (c - *start);
        const auto g = r.u16(slot);
        if (!g) return false;
        // Zero means no glyph and must stay zero, so the delta is not added to it.
        glyph = *g == 0 ? 0 : static_cast<uint16_t>(*g + *delta);
      }
      if (glyph != 0) out[c] = glyph;
    }
  }
  return true;
}

bool readFormat12(const Reader& r, size_t at, CharMap& out) {
  const auto groups = r.u32(at + 12);
  // Checking the space for all groups first means the reads in the loop always hold a value.
  if (!groups || !r.has(at + 16, static_cast<size_t>(*groups) * 12)) return false;
  for (uint32_t g = 0; g < *groups; ++g) {
    const size_t group = at + 16 + 12 * static_cast<size_t>(g);
    const uint32_t start = *r.u32(group);
    const uint32_t end = *r.u32(group + 4);
    const uint32_t glyph = *r.u32(group + 8);
    // The upper limit also bounds the inner loop when the data is damaged.
    if (end < start || end > 0x10FFFF) return false;
    for (uint32_t c = start; c <= end; ++c) {
      // Glyphs rise in step with the codes: if 0x30 maps to 20, then 0x35 maps to 25. Glyph
      // numbers beyond 16 bits are refused.
      const uint32_t id = glyph + (c - start);
      if (id > 0xFFFF) return false;
      out[c] = static_cast<uint16_t>(id);
    }
  }
  return true;
}

// The Unicode mapping of the font: the full-repertoire subtable when there is one.
std::optional<CharMap> readCharMap(const Reader& r, const Table& cmap) {
  const auto count = r.u16(cmap.offset + 2);
  if (!count) return std::nullopt;
  std::optional<size_t> bmp;
  std::optional<size_t> full;
  for (uint16_t i = 0; i < *count; ++i) {
    const size_t record = cmap.offset + 4 + 8 * static_cast<size_t>(i);
    const auto platform = r.u16(record);
    const auto encoding = r.u16(record + 2);
    const auto offset = r.u32(record + 4);
    if (!platform || !encoding || !offset) return std::nullopt;
    const size_t at = cmap.offset + *offset;
    const auto format = r.u16(at);
    if (!format) return std::nullopt;
    // Platform 0 is Unicode, as are encodings 1 and 10 of platform 3. Other subtables use other
    // character codes and are passed over.
    const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    if (*format == 12) full = at;
    if (*format == 4) bmp = at;
  }
  CharMap map;
  if (full && readFormat12(r, *full, map)) return map;
  // A failed format 12 read may have left entries behind, and they must not mix with the format 4
  // mapping.
  map.clear();
  if (bmp && readFormat4(r, *bmp, map)) return map;
  return std::nullopt;
}

// The order of the glyphs matters, because the caller uses each position as an index into the
// substitutes. Ranges 5 to 7 and 10 to 11 therefore give positions 0 to 4.
bool readCoverage(const Reader& r, size_t at, std::vector<uint16_t>& glyphs) {
  const auto format = r.u16(at);
  const auto count = r.u16(at + 2);
  if (!format || !count) return false;
  for (uint16_t i = 0; i < *count; ++i) {
    if (*format == 1) {
      const auto g = r.u16(at + 4 + 2 * static_cast<size_t>(i));
      if (!g) return false;
      glyphs.push_back(*g);
    } else if (*format == 2) {
      const size_t range = at + 4 + 6 * static_cast<size_t>(i);
      const auto first = r.u16(range);
      const auto last = r.u16(range + 2);
      if (!first || !last || *last < *first) return false;
      // The wider counter lets the loop end when the last glyph is 0xFFFF.
      for (uint32_t g = *first; g <= *last; ++g) glyphs.push_back(static_cast<uint16_t>(g));
    } else {
      return false;
    }
  }
  return true;
}

// Single substitutions of one subtable, added to `out`.
bool readSingleSubstitution(const Reader& r, size_t at, std::map<uint16_t, uint16_t>& out) {
  const auto format = r.u16(at);
  const auto coverage = r.u16(at + 2);
  if (!format || !coverage) return false;
  std::vector<uint16_t> glyphs;
  if (!readCoverage(r, at + *coverage, glyphs)) return false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // Format 1 shifts every covered glyph by the same wrapping delta, while format 2 lists one
    // substitute per covered position.
    if (*format == 1) {
      const auto delta = r.u16(at + 4);
      if (!delta) return false;
      out[glyphs[i]] = static_cast<uint16_t>(glyphs[i] + *delta);
    } else if (*format == 2) {
      const auto substitute = r.u16(at + 6 + 2 * i);
      if (!substitute) return false;
      out[glyphs[i]] = *substitute;
    } else {
      return false;
    }
  }
  return true;
}

// Glyph to tabular glyph, from every lookup of every 'tnum' feature.
std::optional<std::map<uint16_t, uint16_t>> readTabular(const Reader& r, const Table& gsub) {
  const auto features = r.u16(gsub.offset + 6);
  const auto lookups = r.u16(gsub.offset + 8);
  if (!features || !lookups) return std::nullopt;
  const size_t featureList = gsub.offset + *features;
  const size_t lookupList = gsub.offset + *lookups;
  const auto featureCount = r.u16(featureList);
  const auto lookupCount = r.u16(lookupList);
  if (!featureCount || !lookupCount) return std::nullopt;
  // Several 'tnum' features, for example for different scripts, may name the same lookup. The set
  // keeps each index once and in ascending order.
  std::set<uint16_t> indices;
  for (uint16_t i = 0; i < *featureCount; ++i) {
    const size_t record = featureList + 2 + 6 * static_cast<size_t>(i);
    const auto tag = r.u32(record);
    const auto offset = r.u16(record + 4);
    if (!tag || !offset) return std::nullopt;
    if (*tag != tagOf("tnum")) continue;
    const size_t feature = featureList + *offset;
    const auto count = r.u16(feature + 2);
    if (!count) return std::nullopt;
    for (uint16_t k = 0; k < *count; ++k) {
      const auto index = r.u16(feature + 4 + 2 * static_cast<size_t>(k));
      if (!index || *index >= *lookupCount) return std::nullopt;
      indices.insert(*index);
    }
  }
  // When two lookups cover the same glyph, the later one replaces the earlier entry.
  std::map<uint16_t, uint16_t> substitutions;
  for (uint16_t index : indices) {
    const auto offset = r.u16(lookupList + 2 + 2 * static_cast<size_t>(index));
    if (!offset) return std::nullopt;
    const size_t lookup = lookupList + *offset;
    const auto type = r.u16(lookup);
    const auto count = r.u16(lookup + 4);
    if (!type || !count) return std::nullopt;
    for (uint16_t s = 0; s < *count; ++s) {
      const auto sub = r.u16(lookup + 6 + 2 * static_cast<size_t>(s));
      if (!sub) return std::nullopt;
      size_t at = lookup + *sub;
      uint16_t kind = *type;
      if (kind == 7) {  // extension: the real subtable lies further on
        const auto inner = r.u16(at + 2);
        const auto extension = r.u32(at + 4);
        if (!inner || !extension) return std::nullopt;
        kind = *inner;
        // The extension offset counts from the extension subtable, not from the lookup.
        at += *extension;
      }
      // Only type 1 replaces one glyph by one glyph, which is all a character map can express.
      if (kind != 1) continue;
      if (!readSingleSubstitution(r, at, substitutions)) return std::nullopt;
    }
  }
  return substitutions;
}

void put16(QByteArray& out, uint32_t value) {
  out.append(static_cast<char>(value >> 8 & 0xFF));
  out.append(static_cast<char>(value & 0xFF));
}

void put32(QByteArray& out, uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

// One Unicode subtable in format 12, under platform 3 encoding 10 and platform 0 encoding 4.
QByteArray writeCharMap(const CharMap& map) {
  // Each group holds its first code, last code and first glyph. A code joins the last group only
  // if both code and glyph continue the run, so 0x30 to 0x39 on glyphs 100 to 109 make one group.
  std::vector<std::array<uint32_t, 3>> groups;
  for (const auto& [code, glyph] : map) {
    if (!groups.empty() && groups.back()[1] + 1 == code &&
        groups.back()[2] + (code - groups.back()[0]) == glyph) {
      groups.back()[1] = code;
    } else {
      groups.push_back({code, code, glyph});
    }
  }
  QByteArray out;
  put16(out, 0);   // version
  put16(out, 2);   // subtables
  put16(out, 0);   // Unicode
  put16(out, 4);   // full repertoire
  // The 4-byte header and two 8-byte records put the subtable at 20.
  put32(out, 20);  // both records point at the one subtable
  put16(out, 3);   // Windows
  put16(out, 10);  // full repertoire
  put32(out, 20);
  put16(out, 12);
  put16(out, 0);
  // The length covers the 16-byte subtable header and 12 bytes per group, so one group gives 28.
  put32(out, static_cast<uint32_t>(16 + 12 * groups.size()));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(groups.size()));
  for (const auto& g : groups) {
    put32(out, g[0]);
    put32(out, g[1]);
    put32(out, g[2]);
  }
  return out;
}

// The length is in bytes, so an odd last byte is ignored. Text that runs past the data is cut
// short there.
QString readUtf16(const Reader& r, size_t at, uint16_t length) {
  QString text;
  for (uint16_t i = 0; i + 1 < length; i += 2) {
    const auto unit = r.u16(at + i);
    if (!unit) break;
    text.append(QChar(*unit));
  }
  return text;
}

// The Windows English names, with the family renamed wherever it appears in the names that
// identify the font.
std::optional<QByteArray> writeNames(const Reader& r, const Table& name, const QString& family) {
  const auto count = r.u16(name.offset + 2);
  const auto storage = r.u16(name.offset + 4);
  if (!count || !storage) return std::nullopt;
  std::map<uint16_t, QString> names;
  for (uint16_t i = 0; i < *count; ++i) {
    const size_t record = name.offset + 6 + 12 * static_cast<size_t>(i);
    const auto platform = r.u16(record);
    const auto encoding = r.u16(record + 2);
    const auto language = r.u16(record + 4);
    const auto id = r.u16(record + 6);
    const auto length = r.u16(record + 8);
    const auto offset = r.u16(record + 10);
    if (!platform || !encoding || !language || !id || !length || !offset) return std::nullopt;
    if (*platform != 3 || *encoding != 1 || *language != 0x409) continue;
    names[*id] = readUtf16(r, name.offset + *storage + *offset, *length);
  }
  // Name 16 holds the family without style words when the font has one, otherwise name 1 serves.
  // Without either there is nothing to replace, and the derivation fails.
  const auto familyName = names.find(16) != names.end() ? names[16] : names[1];
  if (familyName.isEmpty()) return std::nullopt;
  QString compact = family;
  compact.remove(u' ');
  for (auto& [id, text] : names) {
    if (id == 1 || id == 3 || id == 4 || id == 16 || id == 21) {
      // Replacing only the family part keeps the style words, so "Old Bold" becomes "New Bold".
      text.replace(familyName, family);
    } else if (id == 6 || id == 20) {
      // These names are written without spaces, so both the old and the new family are compacted
      // before the replacement.
      QString old = familyName;
      text.replace(old.remove(u' '), compact);
    }
  }
  QByteArray strings;
  QByteArray out;
  put16(out, 0);
  put16(out, static_cast<uint32_t>(names.size()));
  // The strings start after the 6-byte header and the 12-byte records: five names put them at 66.
  put16(out, static_cast<uint32_t>(6 + 12 * names.size()));
  // The map iterates by ascending id, and the other sort keys are constant, so the records come
  // out in the sorted order that the table needs.
  for (const auto& [id, text] : names) {
    const size_t offset = strings.size();
    for (QChar c : text) put16(strings, c.unicode());
    put16(out, 3);
    put16(out, 1);
    put16(out, 0x409);
    put16(out, id);
    put16(out, static_cast<uint32_t>(text.size() * 2));
    put16(out, static_cast<uint32_t>(offset));
  }
  out.append(strings);
  return out;
}

QHash<QString, QString>& twins() {
  static QHash<QString, QString> table;
  return table;
}

}  // namespace

QByteArray QdTabularFigures::derive(const QByteArray& font, const QString& family) {
  const Reader r(font);
  const auto tables = readDirectory(r);
  if (!tables) return {};
  const Table* cmap = find(*tables, tagOf("cmap"));
  const Table* gsub = find(*tables, tagOf("GSUB"));
  const Table* name = find(*tables, tagOf("name"));
  if (cmap == nullptr || gsub == nullptr || name == nullptr) return {};
  auto map = readCharMap(r, *cmap);
  const auto tabular = readTabular(r, *gsub);
  if (!map || !tabular || tabular->empty()) return {};
  bool changed = false;
  for (auto& [code, glyph] : *map) {
    const auto found = tabular->find(glyph);
    if (found != tabular->end()) {
      glyph = found->second;
      changed = true;
    }
  }
  // If no mapped character leads to a tabular glyph, the copy would look the same as the source,
  // so none is made.
  if (!changed) return {};
  const auto names = writeNames(r, *name, family);
  if (!names) return {};

  // The same tables in the same (sorted) order, with the new character map and names.
  std::vector<QByteArray> bodies;
  for (const Table& t : *tables) {
    if (t.tag == tagOf("cmap")) {
      bodies.push_back(writeCharMap(*map));
    } else if (t.tag == tagOf("name")) {
      bodies.push_back(*names);
    } else {
      bodies.push_back(font.mid(t.offset, t.length));
    }
  }
  // The number of tables does not change, so the header can be reused as it is.
  QByteArray out = font.left(12);
  uint32_t offset = static_cast<uint32_t>(12 + 16 * tables->size());
  for (size_t i = 0; i < tables->size(); ++i) {
    put32(out, (*tables)[i].tag);
    put32(out, 0);  // checksums are not verified by the font engines
    put32(out, offset);
    put32(out, static_cast<uint32_t>(bodies[i].size()));
    // Table starts are rounded up to a multiple of 4, while the record keeps the real length: a
    // body of 13 bytes moves the next offset by 16. The padding below must follow the same rule,
    // or the offsets would miss their tables.
    offset += static_cast<uint32_t>((bodies[i].size() + 3) & ~size_t{3});
  }
  for (QByteArray& body : bodies) {
    out.append(body);
    while (out.size() % 4 != 0) out.append('\0');
  }
  return out;
}

// Returns an empty string for a family without a twin.
QString QdTabularFigures::twinOf(const QString& family) { return twins().value(family); }

void QdTabularFigures::registerTwin(const QString& family, const QString& twin) {
  twins().insert(family, twin);
  // Called after the insertion, so that fonts resolved from here on can find the twin.
  QdTextStyle::fontsChanged();
}

}  // namespace quendrile::design
