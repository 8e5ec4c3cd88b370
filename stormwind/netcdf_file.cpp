#include "stormwind/netcdf_file.hpp"

#include <fcntl.h>
#include <hdf5.h>
#include <netcdf_mem.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/temporary_files.hpp"

namespace stormwind::netcdf {

std::recursive_mutex& library_lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string error_text(int status) {
  // nc_strerror gives a system error's text by strerror, which is not safe from threads.
  if (status > 0) return std::generic_category().message(status);
  return nc_strerror(status);
}

namespace {

// "<dir>/.<name>.tmp<random>", for a file that becomes `path` once complete.
std::string temporary_name(const std::string& path) {
  static thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  const std::filesystem::path p(path);
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
  std::string name = ".";
  name.append(p.filename().string()).append(".tmp").append(tag);
  return (p.parent_path() / name).string();
}

// The bytes of a file made in memory, freed when they go.
struct Image {
  NC_memio io{};
  ~Image() { std::free(io.memory); }
};

// Makes the file in memory and returns its bytes in `image`.
void make_image(const std::string& path, const std::function<void(Writer&)>& fill, Image& image) {
  const Lock lock(library_lock());
  int nc = -1;
  const int status = nc_create_mem(path.c_str(), NC_NETCDF4, 1 << 20, &nc);
  if (status != NC_NOERR) fail(path, status, "creating the file in memory");
  try {
    Writer w(nc, path);
    fill(w);
    w.check_written();
    const int closed = nc_close_memio(nc, &image.io);
    nc = -1;
    w.check(closed, "closing the file");
  } catch (...) {
    if (nc >= 0) nc_abort(nc);
    throw;
  }
}

// The length of an HDF5 file image: the end-of-file address of its superblock (the library hands
// over its memory in whole increments of 64 KiB, zeros after the end), or `size` when the image
// does not start with a superblock of a version known here.
std::size_t image_length(const unsigned char* p, std::size_t size) {
  static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  if (size < 48 || std::memcmp(p, signature, 8) != 0) return size;
  std::size_t at = 0;  // where the end-of-file address is
  if (p[8] == 0) at = 40;
  else if (p[8] == 1) at = 44;
  else if (p[8] == 2 || p[8] == 3) at = 28;
  const std::size_t offsets = p[8] <= 1 ? p[13] : p[9];
  if (at == 0 || offsets != 8) return size;
  std::uint64_t end = 0;
  for (int k = 7; k >= 0; --k) end = end << 8 | p[at + static_cast<std::size_t>(k)];
  return end > 0 && end <= size ? static_cast<std::size_t>(end) : size;
}

constexpr char sum_tag[8] = {'s', 'l', 'a', 'b', 's', 'u', 'm', '1'};
constexpr std::size_t sum_length = 16;

// The 64-bit FNV-1a hash of `n` bytes at `p`, continued from `h` (the hash of the bytes before).
constexpr std::uint64_t fnv1a_start = 0xcbf29ce484222325ULL;
std::uint64_t fnv1a(const unsigned char* p, std::size_t n, std::uint64_t h = fnv1a_start) {
  for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001b3ULL;
  return h;
}

// The 16 bytes of the checksum of bytes of hash `h`.
std::string sum_text(std::uint64_t h) {
  std::string s(sum_tag, sizeof sum_tag);
  for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>(h >> (8 * k) & 0xff));
  return s;
}

// The 16 bytes of the checksum of `n` bytes at `p`.
std::string sum_of(const unsigned char* p, std::size_t n) { return sum_text(fnv1a(p, n)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::define(const Schema& schema, const std::map<std::string, std::size_t>& lengths,
                    const std::set<std::string>& parts,
                    const std::map<std::string, Value>& globals) {
  std::set<std::string> given;
  for (const Global& g : schema.globals) {
    const std::string doing = "writing global attribute " + g.name;
    if (!g.given) {
      check(nc_put_att_text(nc_, NC_GLOBAL, g.name.c_str(), g.text.size(), g.text.c_str()), doing);
      continue;
    }
    const auto v = globals.find(g.name);
    if (v == globals.end())
      throw std::logic_error("netCDF schema: no value given for global attribute " + g.name);
    given.insert(g.name);
    if (const auto* t = std::get_if<std::string>(&v->second))
      check(nc_put_att_text(nc_, NC_GLOBAL, g.name.c_str(), t->size(), t->c_str()), doing);
    else
      check(nc_put_att_double(nc_, NC_GLOBAL, g.name.c_str(), NC_DOUBLE, 1,
                              &std::get<double>(v->second)),
            doing);
  }
  for (const auto& [name, value] : globals)
    if (given.count(name) == 0)
      throw std::logic_error("netCDF schema: no global attribute " + name + " to give");

  std::map<std::string, std::pair<int, std::size_t>> dims;  // id and length
  for (const auto& l : lengths) schema.dimension(l.first);  // each one known
  for (const Dimension& d : schema.dims) {
    const auto l = lengths.find(d.name);
    if (l == lengths.end())
      throw std::logic_error("netCDF schema: no length given for dimension " + d.name);
    if (l->second == 0) continue;
    int id = -1;
    check(nc_def_dim(nc_, d.name.c_str(), l->second, &id), "defining dimension " + d.name);
    dims[d.name] = {id, l->second};
  }

  // HDF5's metadata, at most: the file's header, the dimensions' and each variable's headers and
  // attributes, and an entry of the index of every chunk (a node of a version 1 B-tree holds 64
  // entries of at most 48 bytes for 4 dimensions; nodes split half full).
  std::size_t metadata = (1 << 20) + 16384 * schema.vars.size(), caches = 0;
  std::vector<int> zero_unwritten;
  for (const Variable& v : schema.vars) {
    if (!v.part.empty() && parts.count(v.part) == 0) continue;
    std::vector<int> ids;
    std::vector<std::size_t> chunks;
    Defined def{-1, v.type, 1};
    std::size_t chunk_values = 1, all_chunks = 1, first_chunks = 1;
    for (const std::string& d : v.dims) {
      const auto found = dims.find(d);
      if (found == dims.end()) break;
      ids.push_back(found->second.first);
      chunks.push_back(chunk_length(found->second.second, schema.dimension(d).chunk_most));
      def.values *= found->second.second;
      chunk_values *= chunks.back();
      const std::size_t along = (found->second.second + chunks.back() - 1) / chunks.back();
      all_chunks *= along;
      if (chunks.size() == 1) first_chunks = along;
    }
    if (ids.size() < v.dims.size()) continue;
    check(nc_def_var(nc_, v.name.c_str(), v.type, static_cast<int>(ids.size()), ids.data(),
                     &def.id),
          "defining " + v.name);
    if (has_checksum(v.type, ids.size()))
      check(nc_def_var_fletcher32(nc_, def.id, NC_FLETCHER32), "setting the checksum of " + v.name);
    if (v.compressed) {
      check(nc_def_var_chunking(nc_, def.id, NC_CHUNKED, chunks.data()),
            "setting the chunks of " + v.name);
      check(nc_def_var_deflate(nc_, def.id, 1, 1, deflate_level),
            "setting the compression of " + v.name);
      metadata += 256 * all_chunks;
      if (room_) {
        // A file written straight to disk: its chunks are each written once, in the order of the
        // first dimension (the event set's events), so the cache holds the chunks across the rest.
        std::size_t size = 0;
        check(nc_inq_type(nc_, v.type, nullptr, &size), "looking up the type of " + v.name);
        const std::size_t cache = size * chunk_values * (all_chunks / first_chunks + 1);
        check(nc_set_var_chunk_cache(nc_, def.id, cache, 10007, 0.75f),
              "setting the chunk cache of " + v.name);
        caches += cache;
      }
    }
    for (const Attribute& a : v.atts) attribute(v.name, def, a);
    if (v.zero_unwritten) {
      // HDF5 takes the fill value from _FillValue when the variable is made (at the end of the
      // definitions); the attribute goes after.
      const double zero = 0;
      attribute(v.name, def, {"_FillValue", zero});
      zero_unwritten.push_back(def.id);
    }
    vars_[v.name] = def;
    if (v.data && !v.zero_unwritten) unwritten_.insert(v.name);
  }
  // Chunks compressed (a deflated chunk may be a little larger than its values) on their way out
  // of the caches.
  held_back_ = metadata + 2 * caches;
  make_room(0);
  check(nc_enddef(nc_), "ending the definitions");
  if (!zero_unwritten.empty()) {
    check(nc_redef(nc_), "returning to the definitions");
    for (const int id : zero_unwritten)
      check(nc_del_att(nc_, id, "_FillValue"), "removing a _FillValue of 0");
    check(nc_enddef(nc_), "ending the definitions");
  }
}

void Writer::attribute(const std::string& var, const Defined& v, const Attribute& a) {
  const std::string doing = "writing " + var + ":" + a.name;
  if (a.name == "_FillValue") {
    const double fill = std::get<double>(a.value);
    const float f = static_cast<float>(fill);
    const signed char b = static_cast<signed char>(fill);
    const void* value = v.type == NC_FLOAT    ? static_cast<const void*>(&f)
                        : v.type == NC_DOUBLE ? static_cast<const void*>(&fill)
                        : v.type == NC_BYTE   ? static_cast<const void*>(&b)
                                              : nullptr;
    if (value == nullptr)
      throw std::logic_error("netCDF schema: no fill value of the type of " + var);
    check(nc_def_var_fill(nc_, v.id, NC_FILL, value), "setting the fill value of " + var);
  } else if (const auto* t = std::get_if<std::string>(&a.value)) {
    check(nc_put_att_text(nc_, v.id, a.name.c_str(), t->size(), t->c_str()), doing);
  } else if (const auto* x = std::get_if<double>(&a.value)) {
    check(nc_put_att_double(nc_, v.id, a.name.c_str(), NC_DOUBLE, 1, x), doing);
  } else {
    const auto& bytes = std::get<std::vector<signed char>>(a.value);
    check(nc_put_att_schar(nc_, v.id, a.name.c_str(), NC_BYTE, bytes.size(), bytes.data()), doing);
  }
}

const Writer::Defined& Writer::to_write(const std::string& name, std::size_t n, bool whole) {
  const auto v = vars_.find(name);
  if (v == vars_.end())
    throw std::logic_error(path_ + ": writing " + name + ", which the file does not have");
  if (whole && n != v->second.values)
    throw std::logic_error(path_ + ": writing " + std::to_string(n) + " values of " + name +
                           ", which holds " + std::to_string(v->second.values));
  unwritten_.erase(name);
  return v->second;
}

void Writer::put_values(const std::string& name, const float* values, std::size_t n) {
  const int id = to_write(name, n, true).id;
  make_room(n * sizeof *values);
  check(nc_put_var_float(nc_, id, values), "writing " + name);
}
void Writer::put_values(const std::string& name, const double* values, std::size_t n) {
  const int id = to_write(name, n, true).id;
  make_room(n * sizeof *values);
  check(nc_put_var_double(nc_, id, values), "writing " + name);
}
void Writer::put_values(const std::string& name, const signed char* values, std::size_t n) {
  const int id = to_write(name, n, true).id;
  make_room(n * sizeof *values);
  check(nc_put_var_schar(nc_, id, values), "writing " + name);
}
void Writer::put_values(const std::string& name, const int* values, std::size_t n) {
  const int id = to_write(name, n, true).id;
  make_room(n * sizeof *values);
  check(nc_put_var_int(nc_, id, values), "writing " + name);
}
void Writer::put(const std::string& name, const std::vector<std::string>& values) {
  const int id = to_write(name, values.size(), true).id;
  std::vector<const char*> p;
  std::size_t bytes = 0;  // in HDF5's global heap: each string and an object's header
  for (const std::string& s : values) {
    p.push_back(s.c_str());
    bytes += s.size() + 32;
  }
  make_room(bytes);
  check(nc_put_var_string(nc_, id, p.data()), "writing " + name);
}
void Writer::put_range(const std::string& name, std::size_t first, std::size_t n,
                       const int* values) {
  const int id = to_write(name, 0, false).id;
  make_room(n * sizeof *values);
  check(nc_put_vara_int(nc_, id, &first, &n, values), "writing " + name);
}
void Writer::put_range(const std::string& name, std::size_t first, std::size_t n,
                       const double* values) {
  const int id = to_write(name, 0, false).id;
  make_room(n * sizeof *values);
  check(nc_put_vara_double(nc_, id, &first, &n, values), "writing " + name);
}
void Writer::put_range(const std::string& name, std::size_t first, std::size_t n,
                       const signed char* values) {
  const int id = to_write(name, 0, false).id;
  make_room(n * sizeof *values);
  check(nc_put_vara_schar(nc_, id, &first, &n, values), "writing " + name);
}
void Writer::put_range(const std::string& name, std::size_t first, std::size_t n,
                       const std::string* values) {
  const int id = to_write(name, 0, false).id;
  std::vector<const char*> p;
  std::size_t bytes = 0;  // in HDF5's global heap: each string and an object's header
  for (std::size_t k = 0; k < n; ++k) {
    p.push_back(values[k].c_str());
    bytes += values[k].size() + 32;
  }
  make_room(bytes);
  check(nc_put_vara_string(nc_, id, &first, &n, p.data()), "writing " + name);
}
void Writer::put(const std::string& name, const std::vector<std::size_t>& start,
                 const std::vector<std::size_t>& count, const float* values) {
  const int id = to_write(name, 0, false).id;
  std::size_t n = 1;
  for (const std::size_t c : count) n *= c;
  make_room(n * sizeof *values);
  check(nc_put_vara_float(nc_, id, start.data(), count.data(), values), "writing " + name);
}

void Writer::check_written() const {
  if (!unwritten_.empty())
    throw std::logic_error(path_ + ": " + *unwritten_.begin() + " was defined but not written");
}

namespace {

// An open file descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads `n` bytes at `at` of `fd` into `p`, or throws naming `path`; a file shorter than that
// reads short (returns the bytes read).
std::size_t read_at(int fd, const std::string& path, unsigned char* p, std::size_t n, off_t at) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(path, errno, "reading");
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// Writes `n` bytes at `p` to `fd` at `at`, or returns errno (EIO for a write of nothing).
int write_at(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    at += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

// The FNV-1a hash (fnv1a) of the first `n` bytes of `fd`, read in blocks.
std::uint64_t fnv1a_of(int fd, const std::string& path, std::size_t n) {
  std::vector<unsigned char> block(1 << 20);
  std::uint64_t h = fnv1a_start;
  for (std::size_t at = 0; at < n;) {
    const std::size_t want = std::min(block.size(), n - at);
    const std::size_t got = read_at(fd, path, block.data(), want, static_cast<off_t>(at));
    if (got < want) fail(path, EIO, "reading: the file ended early");
    h = fnv1a(block.data(), got, h);
    at += got;
  }
  return h;
}

[[noreturn]] void no_checksum(const std::string& path) {
  throw std::runtime_error(path +
                           ": the file has no checksum of stormwind's (a file of an older "
                           "stormwind, damaged at its end, or not of stormwind)");
}
[[noreturn]] void checksum_failed(const std::string& path) {
  throw std::runtime_error(path +
                           ": the file is damaged: its bytes fail their checksum (they changed "
                           "after stormwind wrote them)");
}

}  // namespace

std::string read_checked_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, errno, "opening for reading");
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      fail(path, err, "reading");
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (bytes.size() < sum_length ||
      bytes.compare(bytes.size() - sum_length, sizeof sum_tag, sum_tag, sizeof sum_tag) != 0)
    no_checksum(path);
  const std::size_t n = bytes.size() - sum_length;
  if (sum_of(reinterpret_cast<const unsigned char*>(bytes.data()), n) != bytes.substr(n))
    checksum_failed(path);
  bytes.resize(n);
  return bytes;
}

std::size_t check_file(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) fail(path, errno, "opening for reading");
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail(path, errno, "reading");
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  unsigned char tail[sum_length];
  if (size < sum_length ||
      read_at(f.fd, path, tail, sum_length, static_cast<off_t>(size - sum_length)) < sum_length ||
      std::memcmp(tail, sum_tag, sizeof sum_tag) != 0)
    no_checksum(path);
  const std::size_t n = size - sum_length;
  if (sum_text(fnv1a_of(f.fd, path, n)) != std::string(reinterpret_cast<char*>(tail), sum_length))
    checksum_failed(path);
  return n;
}

namespace {

// The temporary file of `path`, made anew (O_EXCL) and registered for removal by a stop signal;
// open for reading and writing in `fd`.
std::string temporary_file(const std::string& path, platform::TemporaryFile& registered, Fd& fd) {
  std::string tmp;
  for (int attempt = 0; attempt < 16 && fd.fd < 0; ++attempt) {
    tmp = temporary_name(path);
    registered.reset(tmp);
    fd.fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd.fd < 0 && errno != EEXIST) break;
  }
  if (fd.fd < 0) fail(path, errno, "creating the temporary file " + tmp);
  return tmp;
}

// The disk space held for a file the library writes: blocks allocated past its end (fallocate,
// keeping its length) for the writes ahead, so that they cannot fail for want of space, and
// those writes kept within the file size limit.
class Room {
 public:
  Room(int fd, const std::string& path, const std::string& tmp) : fd_(fd), path_(path), tmp_(tmp) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      limit_ = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  // Holds room for the file to grow by `ahead` bytes from its present length.
  void hold(std::size_t ahead) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(path_, errno, "looking at the temporary file " + tmp_);
    const std::uint64_t want = (static_cast<std::uint64_t>(st.st_size) + ahead + 0xfffff) &
                               ~std::uint64_t{0xfffff};  // whole MiB
    if (want > limit_) fail(path_, EFBIG, "writing the temporary file " + tmp_);
    if (want <= held_) return;
    const off_t from = static_cast<off_t>(held_), length = static_cast<off_t>(want - held_);
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, length) != 0) {
      // A file system without fallocate: the blocks written (zeros past HDF5's end of file, which
      // it overwrites or the file is cut to at the end).
      const int err = errno == EOPNOTSUPP ? ::posix_fallocate(fd_, from, length) : errno;
      if (err != 0) fail(path_, err, "writing the temporary file " + tmp_);
    }
    held_ = want;
  }
  // The file was emptied (the library created it anew): the room held before went with its
  // blocks, so the next hold holds from the file's start again.
  void emptied() { held_ = 0; }

 private:
  int fd_;
  const std::string &path_, &tmp_;
  std::uint64_t held_ = 0, limit_ = UINT64_MAX;
};

// Writes the file with the library straight to `tmp` (Made::on_disk), then cuts it to the end of
// its HDF5 bytes (the room held past it goes) and adds their checksum.
void write_on_disk(const std::string& path, const std::string& tmp, int fd,
                   const std::function<void(Writer&)>& fill) {
  Room room(fd, path, tmp);
  // HDF5 empties the file it creates (the room goes) and writes its first bytes at once: room is
  // held before, so that the disk had them a moment ago, and again after.
  room.hold(1 << 20);
  {
    const Lock lock(library_lock());
    int nc = -1;
    const int status = nc_create(tmp.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc);
    if (status != NC_NOERR) fail(path, status, "creating the temporary file " + tmp);
    try {
      room.emptied();
      room.hold(1 << 20);
      // The chunk indexes' nodes as they are made: HDF5 would keep up to 32 MB of them.
      limit_metadata_cache(tmp, std::size_t{4} << 20);
      Writer w(nc, path, [&room](std::size_t ahead) { room.hold(ahead); });
      fill(w);
      w.check_written();
      const int closed = nc_close(nc);
      nc = -1;
      w.check(closed, "closing the file");
    } catch (...) {
      if (nc >= 0) nc_abort(nc);
      throw;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(path, errno, "looking at the temporary file " + tmp);
  // The end-of-file address in HDF5's superblock (image_length reads its first 52 bytes).
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  unsigned char head[64] = {};
  const std::size_t end =
      read_at(fd, tmp, head, sizeof head, 0) == sizeof head ? image_length(head, size) : size;
  if (::ftruncate(fd, static_cast<off_t>(end)) != 0)
    fail(path, errno, "cutting the temporary file " + tmp + " to its end");
  const std::string sum = sum_text(fnv1a_of(fd, tmp, end));
  if (const int err = write_at(fd, sum.data(), sum.size(), static_cast<off_t>(end)))
    fail(path, err, "writing the temporary file " + tmp);
}

}  // namespace

void write_netcdf_file(const std::string& path, const std::function<void(Writer&)>& fill,
                       Made made) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) fail(path, EISDIR, "checking the path to write");
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) parent = ".";
  const fs::file_status st = fs::status(parent, ec);
  if (!fs::exists(st)) fail(path, ENOENT, "looking for the directory " + parent.string());
  if (!fs::is_directory(st)) fail(path, ENOTDIR, "looking for the directory " + parent.string());

  Image image;
  if (made == Made::in_memory) make_image(path, fill, image);

  // The bytes to a temporary file (in memory: the library is not involved, any failure is the
  // system's).
  platform::TemporaryFile registered;  // removed by a stop signal
  Fd fd;
  const std::string tmp = temporary_file(path, registered, fd);
  try {
    if (made == Made::on_disk) {
      write_on_disk(path, tmp, fd.fd, fill);
    } else {
      const auto* memory = static_cast<const unsigned char*>(image.io.memory);
      const std::size_t length = image_length(memory, image.io.size);
      const std::string sum = sum_of(memory, length);
      int err = write_at(fd.fd, reinterpret_cast<const char*>(memory), length, 0);
      if (err == 0) err = write_at(fd.fd, sum.data(), sum.size(), static_cast<off_t>(length));
      if (err != 0) fail(path, err, "writing the temporary file " + tmp);
    }
    const int closed = ::close(fd.fd);
    fd.fd = -1;
    if (closed != 0) fail(path, errno, "closing the temporary file " + tmp);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
      fail(path, errno, "renaming the complete file " + tmp + " into place");
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

namespace {

// A new property list's identifier: later than every list made before it.
hid_t next_list() {
  const hid_t id = H5Pcreate(H5P_FILE_CREATE);
  if (id >= 0) H5Pclose(id);
  return id;
}

}  // namespace

void limit_metadata_cache(const std::string& path, std::size_t bytes) {
  const Lock lock(library_lock());
  // The HDF5 file of that name among those open (the library gives no other way to it).
  std::vector<hid_t> files(
      static_cast<std::size_t>(std::max<ssize_t>(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), 0)));
  const ssize_t n = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
  for (ssize_t k = 0; k < n; ++k) {
    const hid_t f = files[static_cast<std::size_t>(k)];
    std::string name(path.size() + 1, '\0');
    if (H5Fget_name(f, name.data(), name.size()) != static_cast<ssize_t>(path.size()) ||
        name.compare(0, path.size(), path) != 0)
      continue;
    H5AC_cache_config_t c{};
    c.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (H5Fget_mdc_config(f, &c) < 0) return;
    c.max_size = bytes;
    c.min_size = std::min(c.min_size, bytes);
    c.set_initial_size = true;
    c.initial_size = std::min(c.initial_size, bytes);
    H5Fset_mdc_config(f, &c);  // memory only: a failure changes nothing read
    return;
  }
}

OpenedLists::OpenedLists() : before_(next_list()) {}

void OpenedLists::opened() { after_ = next_list(); }

void OpenedLists::release() const {
  if (before_ < 0 || after_ <= before_) return;
  for (hid_t id = before_ + 1; id < after_; ++id) {
    if (H5Iis_valid(id) <= 0 || H5Iget_type(id) != H5I_GENPROP_LST) continue;
    const hid_t kind = H5Pget_class(id);
    if (kind < 0) continue;
    if (H5Pequal(kind, H5P_FILE_CREATE) > 0) H5Pclose(id);
    H5Pclose_class(kind);
  }
}

}  // namespace stormwind::netcdf
