#include "app/push_buttons.h"

#include <gtest/gtest.h>
