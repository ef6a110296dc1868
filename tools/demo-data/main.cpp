// demo-data DATABASE WORKBOOK EXPECTED [MATERIALS]: writes the demo pharmacy database (mat00 at
// old prices; 300 materials unless MATERIALS says), the vendor's price workbook with new prices,
// and the prices the database holds after the run.
#include <cstdio>
#include <exception>

#include "tools/demo-data/DemoData.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE WORKBOOK EXPECTED [MATERIALS]\n", argv[0]);
        return 2;
    }
    try {
        const demo::DemoData data = demo::makeDemoData(argc == 5 ? std::stoi(argv[4]) : 300);
        demo::writeDatabase(data.materials, argv[1]);
        demo::writeWorkbook(data.priceList, argv[2]);
        demo::writeExpectedPrices(data.priceList, argv[3]);
        std::printf("%zu materials, %zu worksheet rows below the header\n", data.materials.size(),
                    data.priceList.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo-data: %s\n", error.what());
        return 1;
    }
}
