// The renderer as the tests call it: a picture in, the bytes and the
// picture after out, the picture handed in left as it was, so that a test
// can render the same picture twice or keep the one before. The program
// itself renders onto its one picture (RenderOnto).
#pragma once

#include <string>

#include "console/renderer.hpp"

namespace testing_support {

struct Rendered {
    std::string bytes;
    console::Picture picture;
};

Rendered Render(const console::Picture& before, const console::RenderRequest& request,
                const console::TerminalTraits& traits);
// On a UTF-8 terminal of that colour mode that erases in colour.
Rendered Render(const console::Picture& before, const console::RenderRequest& request,
                console::ColourMode mode);

}  // namespace testing_support
