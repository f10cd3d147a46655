// Turns the Encoding Standard's index files into the constant tables the decoders read.
//
//   GenerateEncodingTables <header> <kind>:<Name>=<index file>...
//
// kind "single": a single-byte index, 128 entries; "double": an index of a multi-byte encoding,
// as long as its last pointer; both give the code point of each pointer, 0 where the index has
// none (no index maps a pointer to U+0000), in char16_t unless a code point lies beyond the basic
// plane. kind "ranges": the gb18030 ranges, as two parallel arrays of pointers and code points.
// The header is written whole or not at all.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Index
{
    std::string kind;
    std::string name;
    std::string path;
    std::map<unsigned long, unsigned long> entries;   // pointer -> code point, in pointer order
};

bool Fail(const std::string& what)
{
    std::cerr << "GenerateEncodingTables: " << what << '\n';
    return false;
}

// Reads "pointer <tab> code point [<tab> character]" lines; '#' starts a comment line.
bool Read(Index& index)
{
    std::ifstream in(index.path);
    if (!in)
        return Fail("cannot read " + index.path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line.substr(first));
        unsigned long pointer = 0;
        std::string codePoint;
        if (!(fields >> pointer >> codePoint) || codePoint.rfind("0x", 0) != 0)
            return Fail(index.path + ":" + std::to_string(number) + ": no pointer and code point");
        size_t used = 0;
        const unsigned long value = std::stoul(codePoint.substr(2), &used, 16);
        if (used != codePoint.size() - 2 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return Fail(index.path + ":" + std::to_string(number) + ": no scalar value: " + codePoint);
        if (!index.entries.emplace(pointer, value).second)
            return Fail(index.path + ":" + std::to_string(number) + ": pointer given twice");
    }
    if (in.bad())
        return Fail("cannot read " + index.path);
    if (index.entries.empty())
        return Fail(index.path + " holds no pointer");
    if (index.kind == "single" && index.entries.rbegin()->first >= 128)
        return Fail(index.path + ": a single-byte index has pointers below 128 only");
    return true;
}

void WriteNumbers(std::ostream& out, const std::vector<unsigned long>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%04lX,", values[i]);
        out << number << ((i + 1) % 12 == 0 || i + 1 == values.size() ? "\n" : "");
    }
}

void Write(std::ostream& out, const Index& index)
{
    out << "\n// " << index.path.substr(index.path.find_last_of('/') + 1) << "\n";
    if (index.kind == "ranges") {
        std::vector<unsigned long> pointers;
        std::vector<unsigned long> codePoints;
        for (const auto& [pointer, codePoint] : index.entries) {
            pointers.push_back(pointer);
            codePoints.push_back(codePoint);
        }
        out << "inline constexpr unsigned k" << index.name << "Pointer[" << pointers.size() << "] = {\n";
        WriteNumbers(out, pointers);
        out << "};\ninline constexpr char32_t k" << index.name << "CodePoint[" << codePoints.size() << "] = {\n";
        WriteNumbers(out, codePoints);
        out << "};\n";
        return;
    }
    const unsigned long size = index.kind == "single" ? 128 : index.entries.rbegin()->first + 1;
    std::vector<unsigned long> table(size, 0);
    bool wide = false;
    for (const auto& [pointer, codePoint] : index.entries) {
        table[pointer] = codePoint;
        wide = wide || codePoint > 0xFFFF;
    }
    out << "inline constexpr " << (wide ? "char32_t" : "char16_t") << " k" << index.name << "[" << size << "] = {\n";
    WriteNumbers(out, table);
    out << "};\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: GenerateEncodingTables <header> <kind>:<Name>=<index file>...\n";
        return 2;
    }
    std::vector<Index> indexes;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t colon = arg.find(':');
        const size_t equals = arg.find('=');
        if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
            Fail("not <kind>:<Name>=<index file>: " + arg);
            return 2;
        }
        Index index{arg.substr(0, colon), arg.substr(colon + 1, equals - colon - 1), arg.substr(equals + 1), {}};
        if (index.kind != "single" && index.kind != "double" && index.kind != "ranges") {
            Fail("unknown kind: " + index.kind);
            return 2;
        }
        if (!Read(index))
            return 1;
        if (index.kind == "ranges" && index.entries.begin()->first != 0) {
            Fail(index.path + ": the ranges start at pointer 0");
            return 1;
        }
        indexes.push_back(std::move(index));
    }

    const std::string header = argv[1];
    const std::string partial = header + ".partial";
    std::ofstream out(partial, std::ios::trunc);
    out << "// Made by the build from the Encoding Standard's index files (cmake/encoding-tables); not to be\n"
           "// edited. Each table gives the code point of a pointer, 0 where the index has none.\n"
           "#pragma once\n\nnamespace mime::encodingindex {\n";
    for (const Index& index : indexes)
        Write(out, index);
    out << "\n} // namespace mime::encodingindex\n";
    out.close();
    if (!out || std::rename(partial.c_str(), header.c_str()) != 0) {
        std::remove(partial.c_str());
        Fail("cannot write " + header);
        return 1;
    }
    return 0;
}
