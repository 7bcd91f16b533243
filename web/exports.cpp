// The functions the page's worker calls in the core compiled to WebAssembly:
// it copies a file's bytes into the module's memory, reads them, takes the
// results out through the accessors and releases them.

#include "web/pagereading.h"
#include "words/wordstable.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

extern "C" {

EMSCRIPTEN_KEEPALIVE PageMinimap *orvindel_read(const unsigned char *bytes, double size)
{
    return new PageMinimap(readForPage(bytes, std::int64_t(size)));
}

EMSCRIPTEN_KEEPALIVE const char *orvindel_json(const PageMinimap *page)
{
    return page->json.c_str();
}

EMSCRIPTEN_KEEPALIVE int orvindel_width(const PageMinimap *page)
{
    return page->width;
}

EMSCRIPTEN_KEEPALIVE int orvindel_height(const PageMinimap *page)
{
    return page->height;
}

EMSCRIPTEN_KEEPALIVE const unsigned char *orvindel_indices(const PageMinimap *page)
{
    return page->indices.data();
}

EMSCRIPTEN_KEEPALIVE int orvindel_colour_count(const PageMinimap *page)
{
    return int(page->colours.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t *orvindel_colours(const PageMinimap *page)
{
    return page->colours.data();
}

EMSCRIPTEN_KEEPALIVE void orvindel_release(PageMinimap *page)
{
    delete page;
}

// The most bytes of a file that the page hands to the core.
EMSCRIPTEN_KEEPALIVE double orvindel_largest_input()
{
    return double(largestPageInput());
}

// Why a file larger than that is not read.
EMSCRIPTEN_KEEPALIVE const char *orvindel_too_large_reason()
{
    static const std::string reason = tooLargeReason();
    return reason.c_str();
}

// The frames of a timelapse among the packed files (see timelapseOrder): their
// places are written to `order`, which has room for one per file; returns how
// many, with a file of the chosen city in *city.
EMSCRIPTEN_KEEPALIVE int orvindel_timelapse_order(const unsigned char *packed, double size,
                                                  int *order, int *city)
{
    const std::vector<int> frames = timelapseOrder(packed, std::int64_t(size), city);
    for (std::size_t i = 0; i < frames.size(); ++i)
        order[i] = frames[i];
    return int(frames.size());
}

// The words in which the page writes facts, the table the gallery's page
// carries too; the page is built with it.
EMSCRIPTEN_KEEPALIVE const char *orvindel_words_table()
{
    static const std::string table = wordsTableJson();
    return table.c_str();
}
}
