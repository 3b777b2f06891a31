// The page reader on any bytes taken for an SQLite file: its header, the schema it decodes, every
// tree walked from every root, every table leaf decoded with its overflow chains, the freelist,
// every page that looks like a leaf read as a cut-off one, and the structural check run to its
// end. Nothing may read out of a page, loop, or size anything from the file's figures unchecked.
#include <cstdint>

#include "FuzzFile.h"
#include "platform/db/DbPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Db::Pages;
    const auto source = SourceOfPath(FuzzFile(data, size, "pages.db"));
    if (!source) return 0;
    const Reader r(*source);
    if (!r.ok()) return 0;
    std::vector<quint32> roots{1};
    for (const SchemaEntry& e : r.schema()) {
        if (e.root == 0) continue;
        const TreeWalk w = r.walkTree(e.root, e.type == QLatin1String("index"));
        for (quint32 leaf : w.leaves) {
            std::vector<Row> rows;
            int lost = 0;
            r.readTableLeaf(leaf, rows, lost);
        }
        for (quint32 p : w.interior)
            for (const auto& c : r.chainsOf(p)) r.follow(c.first, c.pages);
    }
    std::vector<quint32> trunks, leaves;
    bool damaged = false;
    r.freelist(trunks, leaves, &damaged);
    for (quint32 p = 1; p <= r.header().pageCount; ++p) {
        r.isSpecialPage(p);
        if (r.pageType(p) != TableLeaf) continue;
        std::vector<Row> rows;
        int lost = 0;
        r.readTableLeaf(p, rows, lost, nullptr, [](quint32 q) { return q % 7 == 0; });
    }
    Check check;
    int budget = 0;
    for (int steps = 0; steps < 100000; ++steps)
        if (check.step(*source, [&] { return ++budget % 3 != 0; }) != Check::Result::More) break;
    return 0;
}
