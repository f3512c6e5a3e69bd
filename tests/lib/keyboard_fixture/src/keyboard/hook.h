#pragma once
// The keyboard reaching into a feature: the check must refuse it.
#include "core/result.h"
#include "vault/vault.h"
