// A module that includes no other: the checks must see nothing here and say so.
#pragma once
#include <string>
