// The PostgreSQL store: the backend's records as rows, so any number of
// instances serve one database. Users, sessions and the cloud files have
// tables of their own; the other functions' documents (shares, USB keys,
// OAuth records, notes keys, the tether phone book, password resets) are
// rows of `documents`, changed under the store's advisory lock as the file
// store changes them under its folder lock. A cloud write is conditional in
// one statement (UPDATE ... WHERE sha256 = $expected, or INSERT ... ON
// CONFLICT DO NOTHING for "no file"), so no two instances both win.
#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "local_backend/pg.h"
#include "local_backend/store.h"

namespace quillon::local_backend {

inline constexpr size_t kDefaultPoolSize = 8;

// The store over this pool (migrated already).
std::shared_ptr<StoreBackend> make_pg_store(std::shared_ptr<PgPool> pool);

// Connects, brings the schema up to date, and answers the store; the error
// says why the database cannot be used. `dir` keeps the switches and the mail
// outbox (may be empty).
core::Result<Store> open_database_store(const std::string& conninfo, const std::filesystem::path& dir,
                                        size_t pool_size = kDefaultPoolSize);

// Puts a public storage object ("<bucket>/<path>", plain names only) into the
// database store.
core::Status put_public_object(const Store& store, const std::string& path, const std::string& bytes);

// The pool under a store made by open_database_store (null for the file store).
std::shared_ptr<PgPool> pool_of(const Store& store);

}  // namespace quillon::local_backend
