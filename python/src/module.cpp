// tabscout._tabscout: the engine for Python. The package's __init__.py re-exports it.
//
// Inputs reach the engine without a copy where Python allows it: objects with the buffer
// protocol are scanned in place (the export pins them: a bytearray cannot be resized nor an
// mmap closed meanwhile), paths are read by the engine itself, and file objects are read in
// chunks through their readinto(). The GIL is released for the scan and taken back only to
// call readinto() and, on the main thread, to let Python run its signal handlers: a pending
// KeyboardInterrupt stops the scan and is raised from it.
//
// Scans still running in other threads when the interpreter exits are stopped before it
// finalises (an atexit handler waits for them), so that none of them outlives what it uses.
#include <unistd.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabscout/engine.h"
#include "executables/executables.h"
#include "inputs/inputs.h"
#include "records/records.h"
#include "mapping/mapped_file.h"
// The program's runner and options, for the records of runs spread over machines (below).
#include "front/front.h"

namespace py = pybind11;

namespace tabscout::python {
namespace {

// --- exceptions ------------------------------------------------------------------------

PyObject* catalogue_error = nullptr;  // tabscout.CatalogueError(ValueError)
PyObject* archive_error = nullptr;    // tabscout.ArchiveError(OSError)
unsigned long main_thread = 0;        // threading.main_thread().ident

// The scans under way, and whether the interpreter is exiting: then every scan stops, new
// ones are refused, and the exit waits until none runs.
struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t scans = 0;
  std::atomic<bool> exiting{false};
};
Running running;

// A scan stopped by the exit never returns (returning, it would give a partial result, or
// run Python code as the interpreter finalises): its thread sleeps until the process ends, as
// Python's daemon threads are stopped. Without the GIL.
[[noreturn]] void sleep_until_exit() {
  for (;;) ::pause();
}

// Without the GIL, where a scan has stopped: sleeps if the exit stopped it.
void sleep_if_exiting() {
  if (!running.exiting.load(std::memory_order_relaxed)) return;
  {
    const std::lock_guard lock(running.mutex);
    if (--running.scans == 0) running.ended.notify_all();
  }
  sleep_until_exit();
}

// One scan under way, from its call to its return (with the GIL held at both ends).
class RunningScan {
 public:
  RunningScan() {
    std::unique_lock lock(running.mutex);
    if (running.exiting.load(std::memory_order_relaxed)) {
      lock.unlock();
      PyEval_SaveThread();
      sleep_until_exit();
    }
    ++running.scans;
  }
  ~RunningScan() {
    const std::lock_guard lock(running.mutex);
    if (--running.scans == 0) running.ended.notify_all();
  }
  RunningScan(const RunningScan&) = delete;
  RunningScan& operator=(const RunningScan&) = delete;
};

// At exit, before the interpreter finalises: stops the scans of other threads (they stop at
// their next window, or once a file object's readinto() returns) and waits for them, without
// the GIL, which they may need to stop. A scan blocked longer (on a FIFO without a writer, in
// a readinto() that does not return) is not waited for beyond a bound.
void stop_scans_at_exit() {
  {
    const std::lock_guard lock(running.mutex);
    running.exiting.store(true, std::memory_order_relaxed);
  }
  const py::gil_scoped_release release;
  std::unique_lock lock(running.mutex);
  running.ended.wait_for(lock, std::chrono::seconds(2), [] { return running.scans == 0; });
}

[[noreturn]] void raise_os_error(int error, const std::string& text, const py::object& filename) {
  const py::object e = py::reinterpret_borrow<py::object>(PyExc_OSError)(
      error, text.empty() ? std::string(std::strerror(error)) : text, filename);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
  throw py::error_already_set();
}

// A Python exception taken out of the interpreter while the scan runs without the GIL, and
// put back once it ends.
class PendingError {
 public:
  PendingError() = default;
  PendingError(const PendingError&) = delete;
  PendingError& operator=(const PendingError&) = delete;
  ~PendingError() {
    if (type_ == nullptr) return;
    const py::gil_scoped_acquire gil;
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }
  // With the GIL held and an error set.
  void take() {
    if (type_ != nullptr) {
      PyErr_Clear();
      return;
    }
    PyErr_Fetch(&type_, &value_, &traceback_);
    PyErr_NormalizeException(&type_, &value_, &traceback_);
    set_.store(true, std::memory_order_release);
  }
  bool set() const noexcept { return set_.load(std::memory_order_acquire); }
  // The errno of an OSError, else 0. With the GIL held.
  int error_number() const {
    if (value_ == nullptr || !PyErr_GivenExceptionMatches(type_, PyExc_OSError)) return 0;
    const py::object number = py::reinterpret_borrow<py::object>(value_).attr("errno");
    return number.is_none() ? 0 : number.cast<int>();
  }
  // With the GIL held: raises the error, if any.
  void raise() {
    if (type_ == nullptr) return;
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw py::error_already_set();
  }

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
  std::atomic<bool> set_{false};
};

// Lets Python's signal handlers run now and then during a scan on the main thread (only
// there does CPython run them). Called without the GIL.
class Interrupts {
 public:
  // `guard`: the buffer scanned, whose first lost page ends the scan.
  explicit Interrupts(PendingError& pending, const mapping::GuardedRange* guard = nullptr)
      : pending_(pending), guard_(guard), main_(PyThread_get_thread_ident() == main_thread) {}

  bool stop() {
    if (pending_.set() || running.exiting.load(std::memory_order_relaxed)) return true;
    if (guard_ != nullptr && guard_->lost()) return true;
    if (!main_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return false;
    last_ = now;
    const py::gil_scoped_acquire gil;
    return check();
  }
  // With the GIL held.
  bool check() {
    if (main_ && PyErr_CheckSignals() != 0) pending_.take();
    return pending_.set() || running.exiting.load(std::memory_order_relaxed);
  }
  // A system call was interrupted by a signal: whether to give up (Python's handler raised,
  // or the interpreter is exiting) rather than call again. Without the GIL.
  bool interrupted() {
    if (!main_) return pending_.set() || running.exiting.load(std::memory_order_relaxed);
    const py::gil_scoped_acquire gil;
    return check();
  }

 private:
  PendingError& pending_;
  const mapping::GuardedRange* guard_;
  bool main_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// --- the catalogue and the selection ----------------------------------------------------

struct Compiled {
  std::shared_ptr<const Catalogue> catalogue;
  CompiledSelection selection;
  std::size_t window;

  Compiled(std::shared_ptr<const Catalogue> c, Selection s, std::size_t w)
      : catalogue(std::move(c)), selection(catalogue, std::move(s)), window(w) {}
};

std::shared_ptr<const Catalogue> load_catalogue(const std::vector<std::string>& files) {
  if (files.empty()) return Catalogue::builtin();
  try {
    return std::shared_ptr<const Catalogue>(Catalogue::with_files(files));
  } catch (const CatalogueError& error) {
    PyErr_SetString(catalogue_error, error.what());
    throw py::error_already_set();
  }
}

// A path the system would read only up to its NUL: refused, as open() does.
void refuse_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) throw py::value_error("embedded null byte");
}

std::vector<std::string> as_paths(const py::object& files) {
  std::vector<std::string> out;
  if (files.is_none()) return out;
  const py::object fsencode = py::module_::import("os").attr("fsencode");
  // One path alone is taken as one path, not as a list of one-letter names.
  if (py::isinstance<py::str>(files) || py::isinstance<py::bytes>(files) || py::hasattr(files, "__fspath__")) {
    out.push_back(fsencode(files).cast<std::string>());
    refuse_nul(out.back());
    return out;
  }
  for (const py::handle item : files) {
    out.push_back(fsencode(item).cast<std::string>());
    refuse_nul(out.back());
  }
  return out;
}

std::vector<std::string> as_names(const py::object& names, const char* what) {
  std::vector<std::string> out;
  const auto add = [&](std::string_view list) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = list.find(',', start);
      std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      if (item.empty()) throw py::value_error(std::string("empty family name in ") + what);
      out.emplace_back(item);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  };
  if (py::isinstance<py::str>(names)) {
    add(names.cast<std::string>());
  } else {
    for (const py::handle item : names) {
      if (!py::isinstance<py::str>(item)) throw py::value_error(std::string(what) + ": family names are strings");
      add(item.cast<std::string>());
    }
  }
  return out;
}

OrderSelection parse_order(const std::string& text) {
  if (text == "both") return OrderSelection::both;
  if (text == "le" || text == "little") return OrderSelection::little;
  if (text == "be" || text == "big") return OrderSelection::big;
  throw py::value_error("byte_order: 'le', 'be' or 'both', not '" + text + "'");
}

std::string order_text(OrderSelection order) {
  switch (order) {
    case OrderSelection::little: return "le";
    case OrderSelection::big: return "be";
    case OrderSelection::both: break;
  }
  return "both";
}

std::shared_ptr<const Compiled> compile(const py::object& families, const py::object& exclude,
                                        const std::string& byte_order, const std::string& min_confidence,
                                        const py::object& catalogues, std::size_t window) {
  Selection selection;
  selection.orders = parse_order(byte_order);
  const auto confidence = parse_confidence(min_confidence);
  if (!confidence) throw py::value_error("min_confidence: 'low', 'medium' or 'high', not '" + min_confidence + "'");
  selection.min_confidence = *confidence;
  if (window == 0) throw py::value_error("window: a positive number of bytes");
  std::shared_ptr<const Catalogue> catalogue = load_catalogue(as_paths(catalogues));
  // Names stand for what they stand for in --only and --exclude (an algorithm's name, `sha2`,
  // `ecc`, any case), and an unknown one is answered as there, with the nearest names.
  const auto indices = [&](const std::string& name, const char* what) {
    const auto found = tabscout::family_names_for(*catalogue, name);
    if (found.empty()) {
      std::string error = "unknown family '" + name + "' in " + what;
      const std::vector<std::string> near = tabscout::family_suggestions(*catalogue, name);
      for (std::size_t i = 0; i < near.size(); ++i)
        error += (i == 0 ? "; did you mean '" : i + 1 == near.size() ? " or '" : ", '") + near[i] + "'";
      throw py::value_error(error + (near.empty() ? "; " : "? ") + "tabscout.catalogue() lists the families");
    }
    return found;
  };
  const bool only = !families.is_none();
  const bool except = !exclude.is_none();
  if (only || except) {
    FamilySelection chosen = only ? FamilySelection() : FamilySelection::all(catalogue->families().size());
    if (only)
      for (const std::string& name : as_names(families, "families"))
        for (const std::size_t i : indices(name, "families")) chosen.add(i);
    if (except)
      for (const std::string& name : as_names(exclude, "exclude"))
        for (const std::size_t i : indices(name, "exclude")) chosen.remove(i);
    if (chosen.empty()) throw py::value_error("the selection leaves no family to look for");
    selection.families = std::move(chosen);
  }
  return std::make_shared<const Compiled>(std::move(catalogue), std::move(selection), window);
}

// --- finds -----------------------------------------------------------------------------

py::str lenient_str(std::string_view text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A name as JSON gives it: {"text": ...} for UTF-8, else {"bytes": BASE64}.
py::dict json_name(std::string_view raw) {
  py::dict out;
  if (front::is_valid_utf8(raw))
    out["text"] = lenient_str(raw);
  else
    out["bytes"] = py::str(front::base64(raw));
  return out;
}

// An archive member's path: text where it is UTF-8, else its bytes.
py::object name_object(std::string_view raw) {
  if (front::is_valid_utf8(raw)) return lenient_str(raw);
  return py::bytes(raw.data(), raw.size());
}

std::string_view trimmed_label(const Find& find) {
  std::string_view label = find.label();
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.remove_suffix(1);
  return label;
}

// Where the finds of one input were made, shared by its finds.
struct Origin {
  std::shared_ptr<const Compiled> compiled;
  py::object path;    // str, or None for a buffer or file object given no name
  std::string raw;    // the path's bytes, for to_dict()
};

struct PyFind {
  Find find;
  std::shared_ptr<const Origin> origin;
  py::object member;        // None, str or bytes
  std::string member_raw;
  std::optional<std::uint64_t> address;
  std::string section;

  const Catalogue& catalogue() const { return *origin->compiled->catalogue; }
  bool known() const { return find.family < catalogue().families().size(); }
  py::object family() const { return known() ? py::object(py::str(std::string(catalogue().families()[find.family].name))) : py::none(); }
  py::object algorithm() const { return known() ? py::object(py::str(std::string(catalogue().table_of(find).algorithm))) : py::none(); }
  py::object kind() const { return known() ? py::object(py::str(std::string(kind_name(catalogue().families()[find.family].kind)))) : py::none(); }
  py::list shared_with() const {
    py::list out;
    if (known())
      for (const std::string_view name : catalogue().table_of(find).shared_with) out.append(py::str(std::string(name)));
    return out;
  }
  // Constants held in code: the instruction set they were decoded in, and how many of the
  // family's constants stood together; None for tables in data.
  py::object architecture() const {
    if (find.architecture == Architecture::none) return py::none();
    return py::str(std::string(architecture_name(find.architecture)));
  }
  py::object members() const {
    return find.architecture == Architecture::none ? py::object(py::none()) : py::object(py::int_(find.members));
  }
  py::object total() const { return find.total != 0 ? py::object(py::int_(find.total)) : py::none(); }
  py::object address_object() const { return address ? py::object(py::int_(*address)) : py::none(); }
  py::object section_object() const { return section.empty() ? py::none() : py::object(lenient_str(section)); }

  // The object `tabscout --json` writes for this find, key for key.
  py::dict to_dict() const {
    py::dict out;
    out["type"] = "find";
    out["path"] = origin->path.is_none() ? py::object(py::none()) : py::object(json_name(origin->raw));
    if (!member.is_none()) out["member"] = json_name(member_raw);
    out["offset"] = find.offset;
    out["family"] = family();
    out["label"] = lenient_str(trimmed_label(find));
    out["value"] = py::str(value_text(find));
    out["size"] = find.size;
    out["total"] = total();
    out["byte_order"] = find.order == ByteOrder::big ? "be" : "le";
    if (known()) {
      out["algorithm"] = algorithm();
      out["shared_with"] = shared_with();
      out["kind"] = kind();
    }
    out["confidence"] = py::str(std::string(confidence_name(find.confidence)));
    out["form"] = std::string(find.architecture == Architecture::none ? "table" : "code");
    if (find.architecture != Architecture::none) {
      out["architecture"] = architecture();
      out["members"] = find.members;
    }
    out["distinctive_bytes"] = find.distinctive;
    out["evidence_bits"] = find.evidence_bits;
    if (address) out["address"] = *address;
    if (!section.empty()) out["section"] = lenient_str(section);
    return out;
  }

  // The line `tabscout` prints for this find (one input given alone: no PATH: before it; a
  // member's line names its archive and member, as there, "-" for an unnamed buffer).
  py::str report_line() const {
    front::FindContext context;
    context.path = origin->path.is_none() ? std::string_view("-") : std::string_view(origin->raw);
    if (!member.is_none()) context.member = member_raw;
    context.catalogue = &catalogue();
    std::string line = front::text_line(context, find, {});
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return lenient_str(line);
  }

  std::string repr() const {
    std::string out = "<tabscout.Find ";
    out.append(trimmed_label(find));
    out.append(" (");
    out.append(known() ? catalogue().families()[find.family].name : "?");
    out.append(") at offset ");
    out.append(std::to_string(find.offset));
    if (find.order == ByteOrder::big) out.append(" [be]");
    out.append(", ");
    out.append(confidence_name(find.confidence));
    out.append(">");
    return out;
  }
};

// --- scanning --------------------------------------------------------------------------

// Collects the finds of one input (or member) without the GIL.
class Collect final : public FindSink {
 public:
  explicit Collect(Interrupts& interrupts) : interrupts_(interrupts) {}
  void on_find(const Find& find) override { finds.push_back(find); }
  bool stop_requested() const noexcept override { return interrupts_.stop(); }

  std::vector<Find> finds;

 private:
  Interrupts& interrupts_;
};

// A Python file object read through readinto() (or read() where there is none), in the
// chunks the engine asks for.
class FileObjectSource final : public ByteSource {
 public:
  FileObjectSource(const py::object& file, PendingError& pending, Interrupts& interrupts)
      : pending_(pending), interrupts_(interrupts) {
    if (py::hasattr(file, "readinto")) {
      readinto_ = file.attr("readinto");
    } else {
      read_ = file.attr("read");
    }
  }
  FileObjectSource(const FileObjectSource&) = delete;
  FileObjectSource& operator=(const FileObjectSource&) = delete;
  ~FileObjectSource() override {
    const py::gil_scoped_acquire gil;
    readinto_ = py::object();
    read_ = py::object();
    chunk_ = py::object();
  }

  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    const py::gil_scoped_acquire gil;
    if (interrupts_.check()) return fail();
    try {
      return readinto_ ? read_into(out) : read_copy(out);
    } catch (py::error_already_set& error) {
      error.restore();
      return fail();
    } catch (const py::builtin_exception& error) {
      error.set_error();
      return fail();
    }
  }
  int error_number() const noexcept override {
    const py::gil_scoped_acquire gil;
    try {
      return pending_.error_number();
    } catch (...) {
      return 0;
    }
  }

 private:
  std::optional<std::size_t> fail() {
    if (PyErr_Occurred() != nullptr) pending_.take();
    return std::nullopt;
  }

  // readinto() is handed a view of a bytearray of the source's own, never of the engine's
  // window: a view it keeps (a slice of its argument) then shows memory that stays valid, and
  // the bytes it wrote are copied out.
  std::size_t read_into(std::span<std::uint8_t> out) {
    const auto size = static_cast<Py_ssize_t>(out.size());
    if (!chunk_ || PyByteArray_GET_SIZE(chunk_.ptr()) != size) {
      chunk_ = py::reinterpret_steal<py::object>(PyByteArray_FromStringAndSize(nullptr, size));
      if (!chunk_) throw py::error_already_set();
      // What a readinto() that writes less than it says gives: zeros, not stale heap bytes.
      std::memset(PyByteArray_AS_STRING(chunk_.ptr()), 0, out.size());
    }
    PyObject* view = PyMemoryView_FromObject(chunk_.ptr());
    if (view == nullptr) throw py::error_already_set();
    const py::object memory = py::reinterpret_steal<py::object>(view);
    const py::object got = readinto_(memory);
    // A view readinto() kept can no longer be written through; one of it taken with the
    // buffer protocol (BufferError here) still shows the bytearray, which it keeps alive.
    if (PyObject* done = PyObject_CallMethod(memory.ptr(), "release", nullptr))
      Py_DECREF(done);
    else
      PyErr_Clear();
    if (got.is_none()) throw py::value_error("readinto() returned None: a non-blocking stream has no data");
    if (!PyLong_Check(got.ptr()))
      throw py::type_error("readinto() returned " + std::string(py::str(py::type::of(got).attr("__name__"))) +
                           ", not the int count of bytes it read");
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(got.ptr(), &overflow);
    // The bytearray may have been shrunk through the view's `obj` once the view was released.
    const Py_ssize_t held = PyByteArray_GET_SIZE(chunk_.ptr());
    if (overflow != 0 || n < 0 || n > std::min(size, held))
      throw py::value_error("readinto() returned " + std::string(py::str(got)) + " for a buffer of " +
                            std::to_string(out.size()) + " bytes");
    std::memcpy(out.data(), PyByteArray_AS_STRING(chunk_.ptr()), static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }

  // What read() returns may be any buffer, strided or not: copied in C order through the
  // buffer protocol.
  std::size_t read_copy(std::span<std::uint8_t> out) {
    const py::object got = read_(out.size());
    if (got.is_none()) throw py::value_error("read() returned None: a non-blocking stream has no data");
    if (PyUnicode_Check(got.ptr())) throw py::value_error("the file object gives text: open it in binary mode");
    Py_buffer view{};
    if (PyObject_GetBuffer(got.ptr(), &view, PyBUF_FULL_RO) != 0) throw py::error_already_set();
    const struct Release {
      Py_buffer& view;
      ~Release() { PyBuffer_Release(&view); }
    } release{view};
    const auto n = static_cast<std::size_t>(view.len);
    if (n > out.size())
      throw py::value_error("read() returned " + std::to_string(n) + " bytes for " + std::to_string(out.size()) +
                            " asked for");
    if (PyBuffer_ToContiguous(out.data(), &view, view.len, 'C') != 0) throw py::error_already_set();
    return n;
  }

  PendingError& pending_;
  Interrupts& interrupts_;
  py::object readinto_;
  py::object read_;
  py::object chunk_;  // the bytearray readinto() reads into
};

class FileAccess final : public front::RandomAccess {
 public:
  explicit FileAccess(const front::FileSource& file) noexcept : file_(file) {}
  std::uint64_t size() const override { return file_.size().value_or(0); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return file_.read_at(offset, out).value_or(0);
  }

 private:
  const front::FileSource& file_;
};

// Per-thread scanners of one compiled selection: each call takes one (or makes one) and gives
// it back, so their buffers serve the next input and any number of Python threads may call.
class ScannerPool {
 public:
  explicit ScannerPool(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  class Lease {
   public:
    Lease(ScannerPool& pool, std::unique_ptr<Scanner> scanner) : pool_(pool), scanner_(std::move(scanner)) {}
    ~Lease() { pool_.give_back(std::move(scanner_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Scanner& operator*() noexcept { return *scanner_; }

   private:
    ScannerPool& pool_;
    std::unique_ptr<Scanner> scanner_;
  };

  Lease take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto scanner = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(scanner));
      }
    }
    return Lease(*this, std::make_unique<Scanner>(compiled_->selection, compiled_->window));
  }
  const std::shared_ptr<const Compiled>& compiled() const noexcept { return compiled_; }

 private:
  void give_back(std::unique_ptr<Scanner> scanner) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(scanner));
  }

  std::shared_ptr<const Compiled> compiled_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Scanner>> idle_;
};

// The finds of one input (or member), with the address map that places them.
struct Batch {
  std::vector<Find> finds;
  std::string member;
  bool is_member = false;
  std::optional<front::AddressMap> map;
};

enum class InputKind { path, buffer, file_object };

class PyScanner {
 public:
  PyScanner(const py::object& families, const py::object& exclude, const std::string& byte_order,
            const std::string& min_confidence, const py::object& catalogues, std::size_t window)
      : pool_(compile(families, exclude, byte_order, min_confidence, catalogues, window)) {}

  py::list scan(const py::object& input, bool decompress, const py::object& name) {
    const RunningScan running_scan;
    const InputKind kind = kind_of(input);
    auto origin = std::make_shared<Origin>();
    origin->compiled = pool_.compiled();
    if (kind == InputKind::path) {
      origin->path = py::module_::import("os").attr("fspath")(input);
      if (!py::isinstance<py::str>(origin->path)) origin->path = py::module_::import("os").attr("fsdecode")(origin->path);
    } else {
      origin->path = name.is_none() ? py::object(py::none()) : py::module_::import("os").attr("fsdecode")(name);
    }
    if (!origin->path.is_none())
      origin->raw = py::module_::import("os").attr("fsencode")(origin->path).cast<std::string>();
    if (kind == InputKind::path) refuse_nul(origin->raw);

    std::vector<Batch> batches;
    MemberErrors errors;
    if (decompress) {
      scan_members(input, kind, *origin, batches, errors);
    } else if (kind == InputKind::buffer) {
      scan_buffer(input, *origin, batches);
    } else if (kind == InputKind::path) {
      scan_path(*origin, batches);
    } else {
      scan_file_object(input, batches);
    }
    return to_list(batches, std::move(origin), errors);
  }

  py::list families() const {
    py::list out;
    const auto& compiled = *pool_.compiled();
    const auto all = compiled.catalogue->families();
    const auto& chosen = compiled.selection.selection().families;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!chosen || chosen->contains(i)) out.append(py::str(std::string(all[i].name)));
    return out;
  }
  std::string byte_order() const { return order_text(pool_.compiled()->selection.selection().orders); }
  std::string min_confidence() const {
    return std::string(confidence_name(pool_.compiled()->selection.selection().min_confidence));
  }
  std::size_t window() const { return pool_.compiled()->window; }

 private:
  static InputKind kind_of(const py::object& input) {
    // Buffers first: they are the inputs of the many small calls, and hasattr() is dear.
    if (PyUnicode_Check(input.ptr())) return InputKind::path;
    if (PyObject_CheckBuffer(input.ptr()) != 0) return InputKind::buffer;
    if (py::hasattr(input, "__fspath__")) return InputKind::path;
    if (py::hasattr(input, "readinto") || py::hasattr(input, "read")) return InputKind::file_object;
    throw py::type_error("tabscout scans a path (str or os.PathLike), a buffer (bytes, bytearray, memoryview, "
                         "mmap) or a binary file object, not " +
                         std::string(py::str(py::type::of(input).attr("__name__"))));
  }

  // The bytes of a buffer, in place.
  struct Buffer {
    Py_buffer view{};
    explicit Buffer(const py::object& input) {
      if (PyObject_GetBuffer(input.ptr(), &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw py::value_error("the buffer must be contiguous");
      }
    }
    ~Buffer() { PyBuffer_Release(&view); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::span<const std::uint8_t> bytes() const noexcept {
      return {static_cast<const std::uint8_t*>(view.buf), static_cast<std::size_t>(view.len)};
    }
  };

  // A buffer may map a file (an mmap, a numpy memmap, shared memory) that shrinks or whose
  // device fails while it is read: the guard turns the lost page into zeros and the scan into
  // an OSError, where the process would otherwise die of SIGBUS.
  static void check_pages(const mapping::GuardedRange& guard, const py::object& filename) {
    if (guard.lost())
      raise_os_error(EFAULT,
                     "a page of the buffer could not be read: the file it maps shrank, or its device failed "
                     "(the page now reads as zeros)",
                     filename);
  }

  void scan_buffer(const py::object& input, const Origin& origin, std::vector<Batch>& batches) {
    const Buffer buffer(input);
    PendingError pending;
    Batch& batch = batches.emplace_back();
    ScanResult result;
    std::optional<mapping::GuardedRange> guard;
    {
      const py::gil_scoped_release release;
      guard.emplace(buffer.bytes());
      Interrupts interrupts(pending, &*guard);
      Collect sink(interrupts);
      auto scanner = pool_.take();
      result = (*scanner).scan(buffer.bytes(), sink);
      batch.finds = std::move(sink.finds);
      if (!guard->lost()) batch.map = front::read_address_map(front::SpanAccess(buffer.bytes()));
      sleep_if_exiting();
    }
    pending.raise();
    check_pages(*guard, origin.path);
    check(result, py::none());
  }

  // Opens a path as tabscout does (a FIFO without waiting for a writer), the reads then
  // interrupted by Ctrl-C as Python's own are.
  static front::OpenResult open_path(const std::string& path, Interrupts& interrupts) {
    for (;;) {
      front::OpenResult opened = front::FileSource::open(path);
      if (opened.source) {
        opened.source->on_interrupt([&interrupts] { return interrupts.interrupted(); });
        return opened;
      }
      if (opened.error != EINTR || interrupts.interrupted()) return opened;
    }
  }

  void scan_path(const Origin& origin, std::vector<Batch>& batches) {
    PendingError pending;
    Batch& batch = batches.emplace_back();
    ScanResult result;
    int open_error = 0;
    {
      const py::gil_scoped_release release;
      Interrupts interrupts(pending);
      const front::OpenResult opened = open_path(origin.raw, interrupts);
      if (opened.source) {
        Collect sink(interrupts);
        auto scanner = pool_.take();
        // A file read to its end: one that shrinks meanwhile fails as tabscout reports it.
        result = (*scanner).scan(*opened.source, sink);
        batch.finds = std::move(sink.finds);
        if (result.status == ScanStatus::complete && opened.source->seekable())
          batch.map = front::read_address_map(FileAccess(*opened.source));
      } else {
        open_error = opened.error != 0 ? opened.error : EIO;
      }
      sleep_if_exiting();
    }
    pending.raise();
    if (open_error != 0) raise_os_error(open_error, "", origin.path);
    check(result, origin.path);
  }

  void scan_file_object(const py::object& input, std::vector<Batch>& batches) {
    PendingError pending;
    Batch& batch = batches.emplace_back();
    ScanResult result;
    {
      Interrupts interrupts(pending);
      FileObjectSource source(input, pending, interrupts);
      const py::gil_scoped_release release;
      Collect sink(interrupts);
      auto scanner = pool_.take();
      result = (*scanner).scan(source, sink);
      batch.finds = std::move(sink.finds);
      sleep_if_exiting();
    }
    pending.raise();
    check(result, py::getattr(input, "name", py::none()));
  }

  // Archives and compressed inputs, member by member, through the front end's reader.
  class Members final : public front::MemberVisitor {
   public:
    Members(ScannerPool& pool, std::vector<Batch>& batches, Interrupts& interrupts,
            std::optional<std::span<const std::uint8_t>> whole)
        : pool_(pool), batches_(batches), interrupts_(interrupts), whole_(whole) {}
    void on_member(const front::Member& member, tabscout::ByteSource& data) override {
      if (interrupts_.stop()) return;
      Batch& batch = batches_.emplace_back();
      batch.member = member.path;
      batch.is_member = !member.path.empty();
      if (member.file != nullptr && member.file->seekable())
        batch.map = front::read_address_map(FileAccess(*member.file));
      else if (whole_ && member.path.empty())
        batch.map = front::read_address_map(front::SpanAccess(*whole_));
      Collect sink(interrupts_);
      auto scanner = pool_.take();
      const ScanResult result = (*scanner).scan(data, sink);
      batch.finds = std::move(sink.finds);
      if (result.status == ScanStatus::out_of_memory) errors.emplace_back(member.path, "out of memory");
    }
    void on_error(const front::ArchiveError& error) override { errors.emplace_back(error.member, error.message); }

    std::vector<std::pair<std::string, std::string>> errors;

   private:
    ScannerPool& pool_;
    std::vector<Batch>& batches_;
    Interrupts& interrupts_;
    std::optional<std::span<const std::uint8_t>> whole_;
  };

  using MemberErrors = std::vector<std::pair<std::string, std::string>>;

  void scan_members(const py::object& input, InputKind kind, const Origin& origin, std::vector<Batch>& batches,
                    MemberErrors& errors) {
    PendingError pending;
    const std::string container = origin.path.is_none() ? std::string("-") : origin.raw;
    if (kind == InputKind::path) {
      int open_error = 0;
      {
        const py::gil_scoped_release release;
        Interrupts interrupts(pending);
        front::OpenResult opened = open_path(origin.raw, interrupts);
        if (opened.source) {
          Members members(pool_, batches, interrupts, std::nullopt);
          front::for_each_member(*opened.source, container, front::ArchiveLimits{}, members);
          errors = std::move(members.errors);
        } else {
          open_error = opened.error != 0 ? opened.error : EIO;
        }
        sleep_if_exiting();
      }
      pending.raise();
      if (open_error != 0) raise_os_error(open_error, "", origin.path);
    } else if (kind == InputKind::buffer) {
      const Buffer buffer(input);
      std::optional<mapping::GuardedRange> guard;
      {
        const py::gil_scoped_release release;
        guard.emplace(buffer.bytes());
        Interrupts interrupts(pending, &*guard);
        SpanSource source(buffer.bytes());
        Members members(pool_, batches, interrupts, buffer.bytes());
        front::for_each_member(source, container, front::ArchiveLimits{}, members);
        errors = std::move(members.errors);
        sleep_if_exiting();
      }
      pending.raise();
      check_pages(*guard, origin.path);
    } else {
      {
        Interrupts interrupts(pending);
        FileObjectSource source(input, pending, interrupts);
        const py::gil_scoped_release release;
        Members members(pool_, batches, interrupts, std::nullopt);
        front::for_each_member(source, container, front::ArchiveLimits{}, members);
        errors = std::move(members.errors);
        sleep_if_exiting();
      }
      pending.raise();
    }
  }

  // A buffer as a stream, for the archive reader.
  class SpanSource final : public ByteSource {
   public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
      const std::size_t n = std::min(out.size(), bytes_.size() - at_);
      std::memcpy(out.data(), bytes_.data() + at_, n);
      at_ += n;
      return n;
    }

   private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
  };

  static void check(const ScanResult& result, const py::object& filename) {
    switch (result.status) {
      case ScanStatus::complete:
      case ScanStatus::stopped:
        return;
      case ScanStatus::read_error:
        raise_os_error(result.error_number != 0 ? result.error_number : EIO, result.error_text, filename);
      case ScanStatus::out_of_memory:
        throw std::bad_alloc();
    }
  }

  py::list to_list(std::vector<Batch>& batches, std::shared_ptr<const Origin> origin, const MemberErrors& errors) {
    py::list out;
    for (Batch& batch : batches) {
      const py::object member = batch.is_member ? name_object(batch.member) : py::object(py::none());
      for (const Find& find : batch.finds) {
        PyFind record{find, origin, member, batch.is_member ? batch.member : std::string(), std::nullopt, {}};
        if (batch.map)
          if (const auto placement = batch.map->locate(find.offset)) {
            record.address = placement->address;
            record.section = std::string(placement->section);
          }
        out.append(py::cast(std::move(record)));
      }
    }
    if (!errors.empty()) {
      py::list described;
      for (const auto& [member, message] : errors)
        described.append(py::make_tuple(member.empty() ? py::object(py::none()) : name_object(member), lenient_str(message)));
      const std::string first = (errors[0].first.empty() ? std::string() : errors[0].first + ": ") + errors[0].second;
      const py::object e = py::reinterpret_borrow<py::object>(archive_error)(
          errors.size() == 1 ? first : first + " (and " + std::to_string(errors.size() - 1) + " more)");
      e.attr("errors") = described;
      e.attr("finds") = out;
      e.attr("filename") = origin->path;
      PyErr_SetObject(archive_error, e.ptr());
      throw py::error_already_set();
    }
    return out;
  }

  ScannerPool pool_;
};

// --- the catalogue as --list --json shows it ---------------------------------------------

py::object text_or_none(std::string_view text) { return text.empty() ? py::object(py::none()) : py::object(py::str(std::string(text))); }
py::object number_or_none(int value) { return value < 0 ? py::object(py::none()) : py::object(py::int_(value)); }

py::list string_list(std::span<const std::string_view> texts) {
  py::list out;
  for (const std::string_view text : texts) out.append(py::str(std::string(text)));
  return out;
}

py::list catalogue_list(const py::object& catalogues) {
  const std::shared_ptr<const Catalogue> catalogue = load_catalogue(as_paths(catalogues));
  py::list out;
  for (const FamilyInfo& family : catalogue->families()) {
    py::dict entry;
    entry["name"] = py::str(std::string(family.name));
    entry["title"] = lenient_str(family.title);
    entry["algorithm"] = py::str(std::string(family.algorithm));
    entry["kind"] = py::str(std::string(kind_name(family.kind)));
    entry["standard"] = text_or_none(family.standard);
    entry["detector"] = family.detector;
    entry["origin"] = lenient_str(family.origin);
    py::list tables;
    for (const TableInfo& table : family.tables) {
      py::dict t;
      t["label"] = lenient_str(table.label);
      t["algorithm"] = py::str(std::string(table.algorithm));
      t["shared_with"] = string_list(table.shared_with);
      py::dict facts;
      facts["primitive"] = text_or_none(table.facts.primitive);
      facts["functions"] = string_list(table.facts.functions);
      facts["classical_security"] = number_or_none(table.facts.classical_security);
      facts["quantum_level"] = number_or_none(table.facts.quantum_level);
      facts["oid"] = text_or_none(table.facts.oid);
      facts["curve"] = text_or_none(table.facts.curve);
      facts["parameter_set"] = text_or_none(table.facts.parameter_set);
      t["facts"] = facts;
      tables.append(t);
    }
    entry["tables"] = tables;
    out.append(entry);
  }
  return out;
}


// --- records, for runs spread over machines ----------------------------------------------
//
// A distributed run's workers write what `tabscout --json` writes for each input, made by
// tabscout's own runner (so the records match it byte for byte), plus one "file" record per
// file or member scanned: its bytes and SHA-256, what the inventory needs of a file without
// finds. The selection is given as tabscout's own options and parsed by its parser.

// An input's lines, kept: the runner writes each input's records through one of these.
class KeptLines final : public front::InputLines {
 public:
  void out(std::string_view lines) override { text.append(lines); }
  void err(std::string_view) override {}
  bool closed() const override { return false; }
  std::string text;
};

front::Options parse_run_options(std::vector<std::string> args) {
  args.insert(args.begin(), {"--json", "--no-progress", "--no-messages"});
  const front::ParsedOptions parsed = front::parse_options(args, false);
  if (!parsed.ok()) {
    if (parsed.catalogue_error) {
      PyErr_SetString(catalogue_error, parsed.error.c_str());
      throw py::error_already_set();
    }
    throw py::value_error(parsed.error);
  }
  if (parsed.options.action != front::Options::Action::scan) throw py::value_error("options for a scan only");
  return parsed.options;
}

// One input's records and counts: (path, records, files, bytes, finds, errors).
py::tuple input_result(const std::string& path, const std::string& text, const front::InputCounts& counts) {
  return py::make_tuple(py::bytes(path), py::bytes(text), counts.scanned ? 1 : 0, counts.bytes, counts.finds,
                        counts.errors);
}

// Scans inputs as `tabscout --json` would with the given options; compiled once.
class RecordScanner {
 public:
  // `hashes`: the file records' SHA-256, which costs a third more time than the scan alone.
  RecordScanner(const std::vector<std::string>& options, bool hashes)
      : settings_{parse_run_options(options), true, {}} {
    settings_.file_records = true;
    settings_.file_hashes = hashes;
    settings_.compiled = front::compile_selection(settings_.options);
  }

  // Each path as an input of its own (a folder is walked): its records.
  py::list scan(const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::pair<std::string, front::InputCounts>>> done;
    {
      const py::gil_scoped_release release;
      front::Progress progress({.enabled = false, .terminal = false});
      for (const std::string& path : paths) {
        KeptLines lines;
        front::InputCounts total;
        front::InputWalker walker({path}, {settings_.options.follow, std::nullopt, false, {}, {}});
        while (auto target = walker.next()) {
          const front::InputCounts counts = front::scan_input(*target, settings_, progress, lines);
          total.bytes += counts.bytes;
          total.finds += counts.finds;
          total.errors += counts.errors;
          total.scanned = total.scanned || counts.scanned;
        }
        done.emplace_back(path, std::pair(std::move(lines.text), total));
      }
    }
    py::list out;
    for (const auto& [path, result] : done) out.append(input_result(path, result.first, result.second));
    return out;
  }

 private:
  front::RunSettings settings_;
};

// The inputs of a command line walked as tabscout walks them (folders, --files-from, -L,
// globs): (path, size, None) for each file to scan, (path, None, records) for one that
// cannot be opened, its error record made as tabscout makes it.
class Walk {
 public:
  explicit Walk(const std::vector<std::string>& args) : settings_{parse_run_options(args), true, {}} {
    const front::Options& o = settings_.options;
    if (std::find(o.paths.begin(), o.paths.end(), "-") != o.paths.end() || o.files_from == "-")
      throw py::value_error("standard input cannot be spread over machines: name files, folders or a list file");
    if (o.paths.empty() && !o.files_from) throw py::value_error("no input: name files, folders or --files-from LIST");
    front::InputOptions inputs{o.follow, o.files_from, o.null_separated, {}, {}};
    for (const auto& [glob, ignore_case] : o.globs) inputs.globs.add(glob, ignore_case);
    walker_.emplace(o.paths, std::move(inputs));
  }

  py::object next() {
    std::optional<front::ScanTarget> target;
    KeptLines lines;
    {
      const py::gil_scoped_release release;
      target = walker_->next();
      if (target && !target->source) {
        front::Progress progress({.enabled = false, .terminal = false});
        front::scan_input(*target, settings_, progress, lines);
      }
    }
    if (!target) throw py::stop_iteration();
    if (!target->source) return py::make_tuple(py::bytes(target->path), py::none(), py::bytes(lines.text));
    const auto size = target->source->size();
    return py::make_tuple(py::bytes(target->path), size ? py::object(py::int_(*size)) : py::object(py::none()),
                          py::none());
  }

 private:
  front::RunSettings settings_;
  std::optional<front::InputWalker> walker_;
};

// The inventory of finds read back from JSON Lines: each find as (offset, family, label,
// byte_order, confidence, address, section), its table found again by family and label.
class RecordInventory {
 public:
  explicit RecordInventory(const py::object& catalogues) : catalogue_(load_catalogue(as_paths(catalogues))) {}

  void add(const std::string& path, const std::optional<std::string>& member, const std::optional<std::string>& sha256,
           const py::list& finds) {
    inventory_.add(unit(path, member, finds), sha256);
  }
  py::bytes document() const {
    // A reproducible document's moment, as tabscout takes it.
    std::string error;
    const auto epoch = front::source_date_epoch(std::getenv("SOURCE_DATE_EPOCH"), error);
    if (!error.empty()) throw py::value_error(error);
    return py::bytes(inventory_.document(*catalogue_, epoch.value_or(front::moment_now()), TABSCOUT_VERSION));
  }
  // tabscout -S's line (or with json, its object) for one file or member, as bytes (a path
  // need not be UTF-8); empty without finds.
  py::bytes summary(const std::string& path, const std::optional<std::string>& member, const py::list& finds,
                    bool json) const {
    const front::UnitFinds u = unit(path, member, finds);
    return py::bytes(json ? front::summary_json(*catalogue_, u) : front::summary_line(*catalogue_, u));
  }

 private:
  front::UnitFinds unit(const std::string& path, const std::optional<std::string>& member, const py::list& finds) const {
    front::UnitFinds out(path, member ? std::optional<std::string_view>(*member) : std::nullopt);
    for (const py::handle item : finds) {
      const auto [offset, family, label, order, confidence, address, section, architecture] =
          item.cast<std::tuple<std::uint64_t, std::string, std::string, std::string, std::string,
                               std::optional<std::uint64_t>, std::optional<std::string>, std::optional<std::string>>>();
      const auto index = catalogue_->family_index(family);
      if (!index) throw py::value_error("unknown family '" + family + "': give the catalogues the records were made with");
      Find find;
      find.offset = offset;
      find.family = static_cast<std::uint16_t>(*index);
      find.set_label(label);
      find.table = table_of_label(catalogue_->families()[*index], label);
      find.order = order == "be" ? ByteOrder::big : ByteOrder::little;
      const auto level = parse_confidence(confidence);
      if (!level) throw py::value_error("unknown confidence '" + confidence + "'");
      find.confidence = *level;
      // Constants in code: the instruction set, as the record names it.
      for (unsigned k = static_cast<unsigned>(Architecture::x86); architecture && k <= static_cast<unsigned>(Architecture::s390x); ++k) {
        if (architecture_name(static_cast<Architecture>(k)) == *architecture) find.architecture = static_cast<Architecture>(k);
      }
      out.add(*catalogue_, find, address, section.value_or(std::string()));
    }
    return out;
  }

  std::shared_ptr<const Catalogue> catalogue_;
  front::Inventory inventory_;
};

}  // namespace
}  // namespace tabscout::python

PYBIND11_MODULE(_tabscout, m) {
  using namespace tabscout::python;
  namespace ts = tabscout;
  m.doc() = "The tabscout engine: finds cryptographic constant tables in bytes.";
  m.attr("__version__") = TABSCOUT_VERSION;

  main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  py::module_::import("atexit").attr("register")(py::cpp_function(&stop_scans_at_exit));

  catalogue_error = PyErr_NewExceptionWithDoc(
      "tabscout.CatalogueError", "A catalogue definition file that cannot be read or used: FILE:LINE:COLUMN: why.",
      PyExc_ValueError, nullptr);
  m.add_object("CatalogueError", py::handle(catalogue_error));
  // OSError's own str() shows errno and strerror ("[Errno None] None: 'cut.tar.gz'"), which an
  // archive's damage has not: its str() is the archive and the message, as tabscout says it.
  py::dict archive_members;
  archive_members["__str__"] = py::reinterpret_steal<py::object>(PyInstanceMethod_New(
      py::cpp_function([](const py::handle self) -> py::str {
        const py::tuple args = self.attr("args");
        const py::object message = args.empty() ? py::str("") : py::str(args[0]);
        const py::object filename = py::getattr(self, "filename", py::none());
        if (filename.is_none()) return message;
        return py::str("{}: {}").format(filename, message);
      }).ptr()));
  archive_error = PyErr_NewExceptionWithDoc(
      "tabscout.ArchiveError",
      "Members of an archive that could not be scanned, or not whole. `errors` lists (member, message); "
      "`finds` holds every find made in the input all the same.",
      PyExc_OSError, archive_members.ptr());
  m.add_object("ArchiveError", py::handle(archive_error));

  py::class_<PyFind>(m, "Find", "One table found. to_dict() gives the object tabscout --json writes for it.")
      .def_property_readonly("path", [](const PyFind& f) { return f.origin->path; })
      .def_property_readonly("member", [](const PyFind& f) { return f.member; })
      .def_property_readonly("offset", [](const PyFind& f) { return f.find.offset; })
      .def_property_readonly("family", &PyFind::family)
      .def_property_readonly("label", [](const PyFind& f) { return lenient_str(trimmed_label(f.find)); })
      .def_property_readonly("value", [](const PyFind& f) { return ts::value_text(f.find); })
      .def_property_readonly("size", [](const PyFind& f) { return f.find.size; })
      .def_property_readonly("total", &PyFind::total)
      .def_property_readonly("byte_order", [](const PyFind& f) { return f.find.order == ts::ByteOrder::big ? "be" : "le"; })
      .def_property_readonly("algorithm", &PyFind::algorithm)
      .def_property_readonly("shared_with", &PyFind::shared_with)
      .def_property_readonly("kind", &PyFind::kind)
      .def_property_readonly("confidence", [](const PyFind& f) { return std::string(ts::confidence_name(f.find.confidence)); })
      .def_property_readonly("form", [](const PyFind& f) {
        return std::string(f.find.architecture == ts::Architecture::none ? "table" : "code");
      })
      .def_property_readonly("architecture", &PyFind::architecture)
      .def_property_readonly("members", &PyFind::members)
      .def_property_readonly("distinctive_bytes", [](const PyFind& f) { return f.find.distinctive; })
      .def_property_readonly("evidence_bits", [](const PyFind& f) { return f.find.evidence_bits; })
      .def_property_readonly("address", &PyFind::address_object)
      .def_property_readonly("section", &PyFind::section_object)
      .def_property_readonly("report_line", &PyFind::report_line)
      .def("to_dict", &PyFind::to_dict)
      .def("__repr__", &PyFind::repr);

  py::class_<PyScanner>(m, "Scanner",
                        "A compiled selection of the catalogue; scan() may be called from any number of threads.")
      .def(py::init<const py::object&, const py::object&, const std::string&, const std::string&, const py::object&,
                    std::size_t>(),
           py::arg("families") = py::none(), py::arg("exclude") = py::none(), py::arg("byte_order") = "both",
           py::arg("min_confidence") = "medium", py::arg("catalogues") = py::tuple(),
           py::arg("window") = tabscout::DEFAULT_WINDOW)
      .def("scan", &PyScanner::scan, py::arg("input"), py::kw_only(), py::arg("decompress") = false,
           py::arg("name") = py::none(),
           "Scans a path, a buffer or a binary file object; returns the list of its finds in offset order.")
      .def_property_readonly("families", &PyScanner::families)
      .def_property_readonly("byte_order", &PyScanner::byte_order)
      .def_property_readonly("min_confidence", &PyScanner::min_confidence)
      .def_property_readonly("window", &PyScanner::window);

  m.def("catalogue", &catalogue_list, py::arg("catalogues") = py::tuple(),
        "The families as tabscout --list --json gives them: one dict per family.");

  // Records for runs spread over machines (tabscout.distributed, tabscout.merge).
  py::class_<RecordScanner>(m, "_RecordScanner")
      .def(py::init<const std::vector<std::string>&, bool>(), py::arg("options"), py::arg("hashes") = true)
      .def("scan", &RecordScanner::scan, py::arg("paths"));
  py::class_<Walk>(m, "_Walk")
      .def(py::init<const std::vector<std::string>&>(), py::arg("args"))
      .def("__iter__", [](Walk& w) -> Walk& { return w; })
      .def("__next__", &Walk::next);
  py::class_<RecordInventory>(m, "_RecordInventory")
      .def(py::init<const py::object&>(), py::arg("catalogues") = py::tuple())
      .def("add", &RecordInventory::add, py::arg("path"), py::arg("member"), py::arg("sha256"), py::arg("finds"))
      .def("document", &RecordInventory::document)
      .def("summary", &RecordInventory::summary, py::arg("path"), py::arg("member"), py::arg("finds"), py::arg("json"));
  m.def("_json_name", [](const std::string& raw) { return ts::front::json_name(raw); }, py::arg("raw"));
  m.def("_json_error", [](const std::string& path, const std::optional<std::string>& member, const std::string& message) {
    return ts::front::json_error(path, member ? std::optional<std::string_view>(*member) : std::nullopt, message);
  }, py::arg("path"), py::arg("member"), py::arg("message"));
  m.def("_error_line", [](const std::string& path, const std::optional<std::string>& member, const std::string& message) {
    return py::bytes(ts::front::error_line(path, member ? std::optional<std::string_view>(*member) : std::nullopt, message));
  }, py::arg("path"), py::arg("member"), py::arg("message"));
  m.def("_json_summary", [](std::uint64_t files, std::uint64_t bytes, std::uint64_t finds, std::uint64_t errors, double elapsed) {
    return ts::front::json_summary({files, bytes, finds, errors, elapsed});
  }, py::arg("files"), py::arg("bytes"), py::arg("finds"), py::arg("errors"), py::arg("elapsed_s"));
}
