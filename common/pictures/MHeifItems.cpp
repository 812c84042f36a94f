/*
 * Builds a table of a HEIF file's items, their sizes, data places and composed pictures, without
 * decoding any image data. ReadHeifItems walks the top-level box headers to 'meta', loads that box
 * whole and takes it apart with NextBox and BoxReader, which are bounds-checked views into the
 * loaded bytes. Locations, types and references are gathered in local maps first, and grids and
 * overlays are put together only after the last box, so those boxes may come in varying order.
 * MHeifItems then answers questions from the finished table.
 */
#include "common/pictures/MHeifItems.h"

#include "common/QtText.h"

#include <QFile>

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>

namespace {

// Big-endian fields of a span of bytes; a read past the end marks the
// reader failed and gives 0.
class BoxReader
{
public:
    // Keeps only the pointer: the bytes must outlive the reader and each Box cut from it.
    BoxReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    bool Ok() const { return ok_; }
    // Gives 0 after a failure too, so loops on Left() end by themselves; whoever runs such a loop
    // has to ask Ok() to tell a clean end from a broken one.
    uint64_t Left() const { return ok_ ? size_ - at_ : 0; }
    uint64_t Position() const { return at_; }
    const uint8_t* Here() const { return data_ + at_; }

    // Zero bytes is a valid request that gives 0 and moves nothing, which is how fields declared
    // with size 0 are read. The bytes 01 02 read as two give 258.
    uint64_t Read(int bytes)
    {
        // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + bytes could for
        // the 64-bit lengths that Skip takes from the file.
        if (!ok_ || bytes < 0 || bytes > 8 || uint64_t(bytes) > size_ - at_) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | data_[at_++];
        return v;
    }
    void Skip(uint64_t bytes)
    {
        if (!ok_ || bytes > size_ - at_)
            ok_ = false;
        else
            at_ += bytes;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t at_ = 0;
    bool ok_ = true;
};

// Packs a four-letter box name into the number a big-endian read gives: "meta" becomes 0x6D657461.
// The array bound of 5 is four letters and the closing zero, so a name of another length does not
// compile.
constexpr uint32_t Type(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

struct Box
{
    uint32_t type = 0;
    BoxReader content{nullptr, 0};
};

// The next box of a container: its type and its content. A size of 0 runs
// to the container's end, and so does a size past it, as libheif reads such
// a box (files in the wild have them).
bool NextBox(BoxReader& in, Box& box)
{
    const uint64_t start = in.Position();
    uint64_t size = in.Read(4);
    box.type = uint32_t(in.Read(4));
    if (!in.Ok())
        return false;
    // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes instead
    // of 8.
    if (size == 1)
        size = in.Read(8);
    const uint64_t header = in.Position() - start;
    // The size counts the header as well. With an 8-byte header, 100 bytes left and a declared
    // size of 200, the box is cut to 108. Comparing size with header first keeps the subtraction
    // from wrapping.
    if (size == 0 || (in.Ok() && size >= header && size - header > in.Left()))
        size = header + in.Left();
    if (!in.Ok() || size < header)
        return false;
    // The content view has to be made before the Skip, because Here() moves with the reader.
    box.content = BoxReader(in.Here(), size - header);
    in.Skip(size - header);
    return true;
}

struct ItemLocation
{
    int method = 0;  // 0 file offsets, 1 the 'idat' box, 2 (item references) not followed
    uint64_t base = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // offset, length
};

// Takes the reader by value, so the caller's stays where it was. On false the map may already hold
// some items.
bool ReadLocations(BoxReader in, std::unordered_map<uint32_t, ItemLocation>& locations)
{
    const int version = int(in.Read(1));
    in.Skip(3);
    const int sizes = int(in.Read(1)), more = int(in.Read(1));
    // Each half byte is a field width in bytes: 0x44 means 4-byte offsets and 4-byte lengths.
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
    const uint64_t count = in.Read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && in.Ok(); ++i) {
        const uint32_t item = uint32_t(in.Read(version < 2 ? 2 : 4));
        ItemLocation location;
        if (version == 1 || version == 2)
            location.method = int(in.Read(2) & 15);
        in.Skip(2);  // data reference index
        location.base = in.Read(baseSize);
        const uint64_t extents = in.Read(2);
        for (uint64_t e = 0; e < extents && in.Ok(); ++e) {
            // The extent index is not used, but has to be read past to keep the following offset
            // aligned.
            in.Read(indexSize);
            const uint64_t offset = in.Read(offsetSize);
            const uint64_t length = in.Read(lengthSize);
            location.extents.emplace_back(offset, length);
        }
        // If an item is listed twice, the later entry replaces the earlier one.
        locations[item] = std::move(location);
    }
    return in.Ok();
}

bool ReadProperties(BoxReader in, std::unordered_map<uint32_t, MHeifSize>& sizes)
{
    // Index 0 means no property; the dummy slot, marked as not 'ispe', makes such associations
    // drop out below.
    std::vector<MHeifSize> ispe(1);  // indices start at 1
    std::vector<bool> isIspe(1, false);
    Box box;
    while (in.Left() > 0) {
        if (!NextBox(in, box))
            return false;
        if (box.type == Type("ipco")) {
            Box property;
            while (box.content.Left() > 0) {
                if (!NextBox(box.content, property))
                    return false;
                MHeifSize size;
                const bool known = property.type == Type("ispe");
                if (known) {
                    property.content.Skip(4);
                    size.width = uint32_t(property.content.Read(4));
                    size.height = uint32_t(property.content.Read(4));
                    if (!property.content.Ok())
                        return false;
                }
                // Properties of other types get a slot too, since associations name them by
                // position: with 'hvcC' first and 'ispe' second, the size has to be found at index
                // 2.
                ispe.push_back(size);
                isIspe.push_back(known);
            }
        } else if (box.type == Type("ipma")) {
            BoxReader& a = box.content;
            const int version = int(a.Read(1));
            const uint32_t flags = uint32_t(a.Read(3));
            const uint64_t entries = a.Read(4);
            for (uint64_t i = 0; i < entries && a.Ok(); ++i) {
                const uint32_t item = uint32_t(a.Read(version < 1 ? 2 : 4));
                const uint64_t count = a.Read(1);
                for (uint64_t k = 0; k < count && a.Ok(); ++k) {
                    // The top bit is a flag and not part of the index: 0x82 stands for property 2.
                    // Bit 0 of the box flags chooses 15-bit indices over 7-bit ones.
                    const uint64_t index = (flags & 1) ? a.Read(2) & 0x7FFF : a.Read(1) & 0x7F;
                    // Only properties already read can match, so 'ipco' has to come before 'ipma'
                    // for a size to be found.
                    if (index < ispe.size() && isIspe[index])
                        sizes[item] = ispe[index];
                }
            }
            if (!a.Ok())
                return false;
        }
    }
    return true;
}

// The composed picture's size from a grid's or an overlay's own data.
bool ReadCompositeSize(const std::vector<uint8_t>& data, bool grid, MHeifSize& size)
{
    BoxReader in(data.data(), data.size());
    in.Skip(1);  // version
    // Bit 0 of the flags chooses 32-bit sizes. The grid data 00 00 01 01 0F C0 0B D0 has 16-bit
    // ones and gives 4032 x 3024.
    const int fieldBytes = (in.Read(1) & 1) ? 4 : 2;
    if (grid)
        in.Skip(2);  // rows and columns less one
    else
        in.Skip(8);  // the fill colour
    size.width = uint32_t(in.Read(fieldBytes));
    size.height = uint32_t(in.Read(fieldBytes));
    return in.Ok();
}

// An item's data from its extents: in the file, or in the 'idat' box. At
// most `most` bytes (a grid's and an overlay's data are a few bytes).
bool ReadItemData(QFile& file, const QByteArray& idat, const ItemLocation& location, std::vector<uint8_t>& data,
                  uint64_t most)
{
    data.clear();
    for (const auto& [offset, length] : location.extents) {
        // Cannot wrap: the loop stops as soon as data holds `most` bytes.
        const uint64_t n = std::min<uint64_t>(length, most - data.size());
        const uint64_t from = location.base + offset;
        // An unsigned sum smaller than one of its parts has wrapped, so the place is rejected.
        if (from < location.base)
            return false;
        if (location.method == 0) {
            if (from > uint64_t(file.size()) || n > uint64_t(file.size()) - from || !file.seek(qint64(from)))
                return false;
            const QByteArray part = file.read(qint64(n));
            if (uint64_t(part.size()) != n)
                return false;
            data.insert(data.end(), part.begin(), part.end());
        } else if (location.method == 1) {
            if (from > uint64_t(idat.size()) || n > uint64_t(idat.size()) - from)
                return false;
            data.insert(data.end(), idat.begin() + qsizetype(from), idat.begin() + qsizetype(from + n));
        } else {
            return false;
        }
        if (data.size() >= most)
            break;
    }
    // Fewer than `most` bytes, even none, still count as success; the parser of the data has to
    // notice that it is too short.
    return true;
}

} // namespace

// The pointer leads into the composites vector and is valid only until that changes; null means
// the item is not a composite.
const MHeifComposite* MHeifItems::Composite(uint32_t item) const
{
    for (const MHeifComposite& c : composites)
        if (c.item == item)
            return &c;
    return nullptr;
}

// Counts an input once however often it is named, and inputs with different numbers but the same
// data once as well. Inputs 1, 1 and 2 of 512 x 512, where 2 shares the data of 1, give 262144. An
// input without a known size adds nothing.
uint64_t MHeifItems::DistinctInputPixels(const MHeifComposite& composite) const
{
    std::unordered_set<uint32_t> seen;
    std::set<std::tuple<int, uint64_t, uint64_t>> seenData;
    uint64_t pixels = 0;
    for (uint32_t input : composite.inputs) {
        if (!seen.insert(input).second)
            continue;
        if (const auto where = data.find(input); where != data.end()) {
            const MHeifData& d = where->second;
            if (!seenData.emplace(d.method, d.start, d.length).second)
                continue;
        }
        const auto size = sizes.find(input);
        if (size != sizes.end()) {
            // Sizes are outside input: the sum saturates rather than wraps.
            const uint64_t more = uint64_t(size->second.width) * size->second.height;
            pixels = more > UINT64_MAX - pixels ? UINT64_MAX : pixels + more;
        }
    }
    return pixels;
}

// Clears items first and may leave them partly filled on false, so they are to be used only after
// true.
bool ReadHeifItems(const MString& path, MHeifItems& items)
{
    items = MHeifItems();
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const uint64_t fileSize = uint64_t(file.size());

    // The top-level boxes up to 'meta', by their headers only.
    QByteArray meta;
    for (uint64_t at = 0; at + 8 <= fileSize;) {
        if (!file.seek(qint64(at)))
            return false;
        // 16 bytes cover the longest header read here: size, type and 64-bit size. Near the file's
        // end fewer may come, and the reader then fails only if a needed field is cut.
        const QByteArray head = file.read(16);
        BoxReader in(reinterpret_cast<const uint8_t*>(head.constData()), uint64_t(head.size()));
        uint64_t size = in.Read(4);
        const uint32_t type = uint32_t(in.Read(4));
        if (size == 1)
            size = in.Read(8);
        const uint64_t header = in.Position();
        // Limiting the size to the rest of the file also keeps `at` from running past fileSize or
        // wrapping.
        if (size == 0 || size > fileSize - at)
            size = fileSize - at;
        // A size of at least the header's 8 bytes guarantees that the loop moves on.
        if (!in.Ok() || size < header)
            return false;
        if (type == Type("meta")) {
            file.seek(qint64(at + header));
            meta = file.read(qint64(size - header));
            if (uint64_t(meta.size()) != size - header)
                return false;
            break;
        }
        at += size;
    }
    if (meta.isEmpty())
        return false;

    // This reader and the boxes taken from it point into meta, which must not be changed or
    // released while they are in use.
    BoxReader in(reinterpret_cast<const uint8_t*>(meta.constData()), uint64_t(meta.size()));
    in.Skip(4);  // version and flags
    std::unordered_map<uint32_t, ItemLocation> locations;
    std::unordered_map<uint32_t, uint32_t> itemTypes;
    std::unordered_map<uint32_t, std::vector<uint32_t>> inputs;
    QByteArray idat;
    bool havePrimary = false;
    Box box;
    while (in.Left() > 0) {
        if (!NextBox(in, box))
            return false;
        BoxReader& b = box.content;
        if (box.type == Type("pitm")) {
            const int version = int(b.Read(1));
            b.Skip(3);
            items.primary = uint32_t(b.Read(version == 0 ? 2 : 4));
            havePrimary = b.Ok();
        } else if (box.type == Type("iloc")) {
            if (!ReadLocations(b, locations))
                return false;
        } else if (box.type == Type("iinf")) {
            const int version = int(b.Read(1));
            b.Skip(3);
            b.Read(version == 0 ? 2 : 4);  // the entry count; the boxes say it again
            Box entry;
            while (b.Ok() && b.Left() > 0) {
                if (!NextBox(b, entry))
                    return false;
                // NextBox has already moved b past the entry, so skipping it needs nothing more.
                if (entry.type != Type("infe"))
                    continue;
                BoxReader& e = entry.content;
                const int v = int(e.Read(1));
                e.Skip(3);
                if (v < 2)
                    continue;  // no item type: not an image item
                const uint32_t item = uint32_t(e.Read(v == 2 ? 2 : 4));
                e.Skip(2);  // protection index
                const uint32_t type = uint32_t(e.Read(4));
                if (!e.Ok())
                    return false;
                itemTypes[item] = type;
            }
            if (!b.Ok())
                return false;
        } else if (box.type == Type("iref")) {
            const int version = int(b.Read(1));
            b.Skip(3);
            const int idBytes = version == 0 ? 2 : 4;
            Box reference;
            while (b.Ok() && b.Left() > 0) {
                if (!NextBox(b, reference))
                    return false;
                if (reference.type != Type("dimg"))
                    continue;
                BoxReader& r = reference.content;
                const uint32_t from = uint32_t(r.Read(idBytes));
                const uint64_t count = r.Read(2);
                // References from the same item are appended in file order, repeats included,
                // since a grid may name one tile for several places.
                std::vector<uint32_t>& to = inputs[from];
                for (uint64_t k = 0; k < count && r.Ok(); ++k)
                    to.push_back(uint32_t(r.Read(idBytes)));
                if (!r.Ok())
                    return false;
            }
            if (!b.Ok())
                return false;
        } else if (box.type == Type("iprp")) {
            if (!ReadProperties(b, items.sizes))
                return false;
        } else if (box.type == Type("idat")) {
            idat = QByteArray(reinterpret_cast<const char*>(b.Here()), qsizetype(b.Left()));
        }
    }
    if (!havePrimary)
        return false;

    for (const auto& [item, location] : locations) {
        MHeifData where;
        where.method = location.method;
        // With base 1000 and extents (0, 100) and (300, 50) the item gets start 1000 and length
        // 150; gaps between extents are not recorded. Without extents both stay 0.
        if (!location.extents.empty())
            where.start = location.base + location.extents.front().first;
        for (const auto& extent : location.extents)
            where.length += extent.second;
        items.data[item] = where;
    }
    for (const auto& [item, type] : itemTypes) {
        if (type != Type("grid") && type != Type("iovl"))
            continue;
        MHeifComposite composite;
        composite.item = item;
        composite.grid = type == Type("grid");
        const auto location = locations.find(item);
        std::vector<uint8_t> data;
        // 64 bytes are plenty, as the size fields end by byte 12 in a grid and byte 18 in an
        // overlay. A composite with no location or unreadable data fails the whole read.
        if (location == locations.end() || !ReadItemData(file, idat, location->second, data, 64) ||
            !ReadCompositeSize(data, composite.grid, composite.output))
            return false;
        // A composite that no 'dimg' reference names as its source is kept, with an empty input
        // list.
        const auto named = inputs.find(item);
        if (named != inputs.end())
            composite.inputs = named->second;
        items.composites.push_back(std::move(composite));
    }
    return true;
}
