#include "render_fixture.hpp"
