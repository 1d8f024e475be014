/*
 * Both forms of Render end in one: it copies the picture into the result and lets RenderOnto
 * change that copy, while the colour-mode form just builds the traits.
 */
#include "render.hpp"

namespace testing_support {

Rendered Render(const console::Picture& before, const console::RenderRequest& request,
                const console::TerminalTraits& traits) {
    Rendered rendered{{}, before};
    console::RenderRequest copy = request;
    rendered.bytes = console::RenderOnto(rendered.picture, copy, traits);
    return rendered;
}

Rendered Render(const console::Picture& before, const console::RenderRequest& request,
                console::ColourMode mode) {
    return Render(before, request, console::TerminalTraits{mode});
}

}  // namespace testing_support
