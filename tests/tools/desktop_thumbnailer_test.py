#!/usr/bin/python3
"""The installed tree as the desktop uses it.

Installs the build as a user would (cmake --install) under /usr/local, then asks GNOME's own
thumbnail factory (libgnome-desktop, the code Nautilus runs) for thumbnails of real files, in its
bubblewrap sandbox, with a private HOME and XDG_DATA_DIRS so that nothing of the machine's own setup
takes part, and last removes the install with the build's uninstall target. Checks:
  - every installed program, library and bundle loads by paths relative to itself;
  - the desktop gives each design file the type our MIME package declares, and each type goes to
    our entry (the thumbnail is the one pictlet makes, of the size asked for);
  - Illustrator files come to us and not to the PDF thumbnailer, which for a file saved without PDF
    content would draw Illustrator's placeholder page; a PostScript file stays with the PDF
    thumbnailer;
  - uninstalled, nothing of ours is left in the prefix.

Where the install goes. The factory's sandbox shows the thumbnailer only /usr (and a few files of
/etc), so a prefix in a temporary folder elsewhere would never run there. Instead the test runs
itself again in a mount namespace of its own, with an empty temporary file system over /usr/local:
the install is seen under /usr/local by the test and its sandbox alone, and the machine's
/usr/local is never written. Where no such namespace can be made: without a working bubblewrap the
factory's sandbox is stood in for (see below), and the install goes to a temporary folder in the
build folder;
with one, the install goes to a folder of its own under the real /usr/local
(/usr/local/yarrowfen-test-<pid>-*), removed at the end also when the run fails or is stopped, and
by the next run when it was killed.

Run by CTest with Debian's python3 (GObject introspection is not in other Pythons):
  desktop_thumbnailer_test.py BUILD_DIR CORPUS_DIR CMAKE
Exit status 77 (skipped) when no place to install can be had or the corpus is missing (on CI a
missing corpus fails).
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installing import check, failures, installed, run, snapshot  # noqa: E402

SKIPPED = 77
PREFIX_PARENT = "/usr/local"
PREFIX_STEM = "yarrowfen-test-"
# Set in the environment of the run inside the private mount namespace.
PRIVATE_USR_LOCAL = "YF_TEST_PRIVATE_USR_LOCAL"

# The platform library's modules (libcurl, poppler, ICU, GIO) and the entry point of each.
MODULES = [("libplatform-http.so", "YFURLTransferGet"), ("libplatform-pdf.so", "YFGetPDFPageModule"),
           ("libplatform-unicode.so", "YFGetUnicodeModule"), ("libplatform-gio.so", "YFGetContentTypeModule")]

# The files asked for, the type the desktop must give each, who must draw it and at what size.
# "ours" is checked against pictlet run directly, "pdf" against the PDF thumbnailer run directly;
# "none" goes to pictlet, which finds no picture in it (an interchange file is read without its
# metadata).
ILLUSTRATOR_WITHOUT_PDF = "ai/filetype_fixture-without-pdf-compatibility.ai"
CASES = [
    # (file in the corpus, or (corpus file, name of the copy), MIME type, thumbnailer, size)
    (ILLUSTRATOR_WITHOUT_PDF, "application/illustrator", "ours", 128),
    ("ai/lghs_logo.ai", "application/illustrator", "ours", 128),
    (("ai/filetype_fixture-normal.ai", "template.ait"), "application/x-adobe-illustrator-template", "ours", 128),
    ("eps/ghostpdl_tiger.eps", "image/x-eps", "ours", 256),
    ("eps/exiv2_eps-flat_photoshop-e9-win-doseps.eps", "image/x-eps", "ours", 128),
    ("indd/tika_testINDD.indd", "application/x-adobe-indesign", "ours", 128),
    ("indd/indd_calendar_template.indt", "application/x-adobe-indesign-template", "ours", 128),
    ("inx/exiftool_XMP.inx", "application/x-adobe-indesign-interchange", "none", 128),
    ("ase/nsfmc_solarized.ase", "application/x-adobe-swatch-exchange", "ours", 256),
    ("ase/cpc_ADG3-CMYK.ase", "application/x-adobe-swatch-exchange", "ours", 128),
    (("eps/ghostpdl_tiger.eps", "tiger.ps"), "application/postscript", "pdf", 128),
]

# Files that come without their name: the content alone must give the type.
MAGIC_CASES = [
    ("indd/exiftool_InDesign.indd", "application/x-adobe-indesign"),
    ("inx/exiftool_XMP.inx", "application/x-adobe-indesign-interchange"),
    ("ase/hughsk_sample.ase", "application/x-adobe-swatch-exchange"),
]

# Names alone, for the type with no sample file.
NAME_CASES = [("drawing.fh11", "image/x-freehand")]

def remove_abandoned_prefixes():
    """Removes the install folders of earlier runs that ended without cleaning up (killed)."""
    for name in os.listdir(PREFIX_PARENT):
        if not name.startswith(PREFIX_STEM):
            continue
        try:
            owner = int(name[len(PREFIX_STEM):].split("-")[0])
        except ValueError:
            continue
        try:
            os.kill(owner, 0)
            continue  # still running
        except ProcessLookupError:
            pass
        except PermissionError:
            continue
        shutil.rmtree(os.path.join(PREFIX_PARENT, name), ignore_errors=True)


def check_load_paths(prefix, installed, build):
    """Every installed ELF file finds its libraries relative to itself, never in the build tree."""
    elf_files = []
    for path in installed:
        with open(path, "rb") as f:
            if f.read(4) == b"\x7fELF":
                elf_files.append(path)
    check(len(elf_files) >= 7, "installed ELF files: %s" % elf_files)
    for path in elf_files:
        dynamic = run(["readelf", "-d", path]).stdout
        for line in dynamic.splitlines():
            if "(RPATH)" in line or "(RUNPATH)" in line:
                value = line[line.index("[") + 1:line.rindex("]")]
                for entry in value.split(":"):
                    check(entry.startswith("$ORIGIN"), "%s: load path entry %r in %r" % (path, entry, value))
                check(build not in value, "%s: load path names the build folder: %s" % (path, value))
        # Our own library must come from this install, not from the build or another install.
        for line in run(["ldd", path], env={"PATH": "/usr/bin:/bin"}).stdout.splitlines():
            check("not found" not in line, "%s: %s" % (path, line.strip()))
            if "libyfplatform" in line:
                check("=> " + prefix + "/" in line, "%s: %s" % (path, line.strip()))
    # The modules: the platform library loads each by path from beside itself on first use.
    libraries = [p for p in elf_files if os.path.basename(p).startswith("libyfplatform.so")]
    for module, entry in MODULES:
        found = [p for p in elf_files if os.path.basename(p) == module]
        if check(libraries and len(found) == 1, "platform library and %s installed" % module):
            check(os.path.dirname(found[0]) == os.path.dirname(libraries[0]), "%s beside the platform library" % module)
            try:
                check(hasattr(ctypes.CDLL(found[0]), entry), "%s's entry point" % module)
            except OSError as e:
                check(False, "the installed %s loads: %s" % (module, e))
    # A program finds the bundle installed with it, with nothing in the environment or home.
    with tempfile.TemporaryDirectory() as empty_home:
        out = os.path.join(empty_home, "out")
        os.mkdir(out)
        result = run([os.path.join(prefix, "bin", "qlmanage"), "-t", "-s", "64", "-o", out,
                      os.path.join(CORPUS, "ai/lghs_logo.ai")],
                     env={"HOME": empty_home, "PATH": "/usr/bin:/bin"})
        check(result.returncode == 0 and os.listdir(out) == ["lghs_logo.ai.png"],
              "installed qlmanage with an empty environment: %s%s" % (result.stdout, result.stderr))


def sandbox_works():
    """Whether bubblewrap can make the namespaces the factory's sandbox needs on this machine."""
    args = ["bwrap", "--ro-bind", "/usr", "/usr"]
    for d in ("bin", "lib", "lib64", "sbin"):
        if os.path.islink("/" + d):
            args += ["--symlink", "usr/" + d, "/" + d]
    args += ["--proc", "/proc", "--dev", "/dev", "--unshare-all", "--die-with-parent", "true"]
    try:
        return run(args).returncode == 0
    except FileNotFoundError:
        return False


# Where bubblewrap cannot run (a container without user namespaces, as CI's may be), this stands in
# for it on the factory's PATH: the factory runs the thumbnailer through "bwrap" with the input and
# output bound at sandbox paths; the stand-in maps those paths back and runs the command directly.
# Everything else is still tested; what is lost is the proof that the programs need nothing
# outside /usr.
BWRAP_STAND_IN = r'''#!/usr/bin/python3
import os, sys
arity = {"--ro-bind": 2, "--ro-bind-try": 2, "--bind": 2, "--bind-try": 2, "--symlink": 2,
         "--setenv": 2, "--proc": 1, "--dev": 1, "--chdir": 1, "--seccomp": 1, "--tmpfs": 1,
         "--unshare-all": 0, "--die-with-parent": 0}
args, binds, i = sys.argv[1:], {}, 0
while i < len(args) and args[i].startswith("--"):
    values = args[i + 1:i + 1 + arity[args[i]]]
    if args[i] in ("--ro-bind", "--ro-bind-try", "--bind", "--bind-try"):
        binds[values[1]] = values[0]
    elif args[i] == "--setenv":
        os.environ[values[0]] = values[1]
    i += 1 + arity[args[i]]
def outside(arg):
    if arg.startswith("file://"):  # %u: the input as a URI
        return "file://" + outside(arg[len("file://"):])
    for inside in sorted(binds, key=len, reverse=True):
        if arg == inside or arg.startswith(inside.rstrip("/") + "/"):
            return binds[inside] + arg[len(inside):]
    return arg
command = [outside(a) for a in args[i:]]
os.execvp(command[0], command)
'''


def thumbnails(prefix, work):
    home = os.path.join(work, "home")
    os.mkdir(home)
    os.environ["HOME"] = home
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DESTDIR"):
        os.environ.pop(name, None)
    os.environ["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":/usr/share"
    os.environ["GSETTINGS_BACKEND"] = "memory"
    os.environ["G_MESSAGES_DEBUG"] = "GnomeDesktop"
    sandboxed = sandbox_works()
    if not sandboxed:
        print("bubblewrap cannot make namespaces here: the factory runs the thumbnailer unsandboxed",
              flush=True)
        stand_in = os.path.join(work, "stand-in")
        os.mkdir(stand_in)
        with open(os.path.join(stand_in, "bwrap"), "w") as f:
            f.write(BWRAP_STAND_IN)
        os.chmod(os.path.join(stand_in, "bwrap"), 0o755)
        os.environ["PATH"] = stand_in + ":" + os.environ.get("PATH", "/usr/bin:/bin")

    # Only now, with the environment set: GLib reads the data folders once.
    import gi
    gi.require_version("GnomeDesktop", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop

    log = []
    GLib.log_set_handler("GnomeDesktop", GLib.LogLevelFlags.LEVEL_MASK,
                         lambda domain, level, message, data: log.append((level, message)), None)

    with open(os.path.join(prefix, "share", "thumbnailers", "yarrowfen-pro.thumbnailer")) as f:
        entry = f.read()
    claimed = sorted(t for line in entry.splitlines() if line.startswith("MimeType=")
                     for t in line[len("MimeType="):].split(";") if t)
    ours = sorted({mime for _, mime, who, _ in CASES if who != "pdf"} | {mime for _, mime in NAME_CASES})
    check(claimed == ours, "the entry claims exactly the generator's types: %s" % claimed)

    for name, mime in NAME_CASES:
        guessed, _ = Gio.content_type_guess(name, None)
        check(guessed == mime, "%s is %s, not %s" % (name, mime, guessed))
    for source, mime in MAGIC_CASES:
        with open(os.path.join(CORPUS, source), "rb") as f:
            guessed, _ = Gio.content_type_guess(None, f.read(4096))
        check(guessed == mime, "%s without its name is %s, not %s" % (source, mime, guessed))

    factories = {}
    pixels = lambda p: (p.get_width(), p.get_height(), p.get_n_channels(), p.read_pixel_bytes().get_data())
    pictlet = os.path.join(prefix, "bin", "pictlet")
    for source, mime, who, size in CASES:
        if isinstance(source, tuple):
            path = os.path.join(work, source[1])
            shutil.copyfile(os.path.join(CORPUS, source[0]), path)
            source = "%s as %s" % source
        else:
            path = os.path.join(CORPUS, source)
        uri = Gio.File.new_for_path(path).get_uri()
        info = Gio.File.new_for_path(path).query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
        if not check(info.get_content_type() == mime,
                     "%s: the desktop gives %s, not %s" % (source, info.get_content_type(), mime)):
            continue
        if size not in factories:
            factories[size] = GnomeDesktop.DesktopThumbnailFactory.new(
                GnomeDesktop.DesktopThumbnailSize.NORMAL if size == 128 else GnomeDesktop.DesktopThumbnailSize.LARGE)
        del log[:]
        try:
            made = factories[size].generate_thumbnail(uri, mime, None)
        except GLib.Error as e:
            made = None
            log.append((GLib.LogLevelFlags.LEVEL_INFO, e.message))
        launched = [m.split()[4:] for _, m in log if m.startswith("About to launch script:")]
        check(len(launched) == 1 and (pictlet in launched[0]) == (who != "pdf"),
              "%s: the wrong thumbnailer ran: %s" % (source, launched))
        if sandboxed:
            check(launched and launched[0][0] == "bwrap", "%s: not run in the sandbox: %s" % (source, launched))
        # The factory warns when a thumbnailer leaves files behind in its sandbox's /tmp.
        check(not [m for level, m in log if level & (GLib.LogLevelFlags.LEVEL_WARNING | GLib.LogLevelFlags.LEVEL_CRITICAL)],
              "%s: the factory warned: %s" % (source, log))
        if who == "none":
            check(made is None, "%s: a thumbnail where pictlet finds none" % source)
            continue
        if not check(made is not None, "%s: no thumbnail (%s)" % (source, log)):
            continue
        print("%s: %s, %dx%d" % (source, who, made.get_width(), made.get_height()), flush=True)
        check(max(made.get_width(), made.get_height()) == size,
              "%s: %dx%d asked %d" % (source, made.get_width(), made.get_height(), size))
        reference = os.path.join(work, "reference.png")
        if who == "ours":
            direct = run([pictlet, path, reference, "public.png", str(size), str(size)])
        else:
            direct = run(["evince-thumbnailer", "-s", str(size), uri, reference])
        if check(direct.returncode == 0, "%s: %s run directly: %s" % (source, who, direct.stderr)):
            check(pixels(made) == pixels(GdkPixbuf.Pixbuf.new_from_file(reference)),
                  "%s: the thumbnail is not the one %s makes" % (source, who))
        if source == ILLUSTRATOR_WITHOUT_PDF:
            # What the PDF thumbnailer would have shown: Illustrator's placeholder page.
            placeholder = os.path.join(work, "placeholder.png")
            if check(run(["evince-thumbnailer", "-s", str(size), uri, placeholder]).returncode == 0,
                     "the PDF thumbnailer reads the Illustrator file"):
                check(pixels(made) != pixels(GdkPixbuf.Pixbuf.new_from_file(placeholder)),
                      "the Illustrator file shows the PDF thumbnailer's page")


def namespace_command():
    """The command that runs another in a mount namespace of its own with an empty temporary file
    system over /usr/local (a user namespace too, for a user other than root), or None where that
    cannot be made."""
    command = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    command += ["sh", "-c", 'mount -t tmpfs -o mode=755 yarrowfen-test /usr/local && exec "$@"', "sh"]
    try:
        probe = run(command + ["true"])
    except FileNotFoundError:
        return None
    return command if probe.returncode == 0 else None


def test_install(build, prefix):
    before = snapshot(prefix) if os.path.isdir(prefix) else None
    with tempfile.TemporaryDirectory(prefix="yarrowfen-desktop-test-") as work:
        with installed(CMAKE, build, prefix) as files:
            check_load_paths(prefix, files, build)
            thumbnails(prefix, work)
    after = snapshot(prefix) if os.path.isdir(prefix) else None
    check(after == before, "uninstalled, the prefix holds what it held before: %s" % after)


def main():
    global CORPUS, CMAKE
    build, CORPUS, CMAKE = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]), sys.argv[3]
    if not os.path.isdir(os.path.join(CORPUS, "ai")):
        print("the real-file corpus is missing: %s" % CORPUS)
        return 1 if os.environ.get("CI") == "true" else SKIPPED

    if os.environ.get(PRIVATE_USR_LOCAL) == "1":
        print("installing under /usr/local, a temporary file system of this test's own", flush=True)
        test_install(build, "/usr/local")
    elif not sandbox_works():
        # The factory's sandbox is stood in for, so the programs may live anywhere but in /tmp,
        # which the sandbox puts a folder of its own over.
        with tempfile.TemporaryDirectory(prefix="yarrowfen-desktop-prefix-", dir=build) as prefix:
            print("installing into %s" % prefix, flush=True)
            test_install(build, prefix)
    elif (command := namespace_command()) is not None:
        env = dict(os.environ, **{PRIVATE_USR_LOCAL: "1"})
        return subprocess.run(command + [sys.executable] + sys.argv, env=env).returncode
    elif os.access(PREFIX_PARENT, os.W_OK):
        # The sandbox runs, but no namespace can hide the install: a folder of its own under the
        # real /usr/local, gone however the run ends (a killed run's by the next run).
        remove_abandoned_prefixes()
        prefix = tempfile.mkdtemp(prefix="%s%d-" % (PREFIX_STEM, os.getpid()), dir=PREFIX_PARENT)
        for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(stop, lambda number, frame: sys.exit(128 + number))
        try:
            os.chmod(prefix, 0o755)
            print("installing into %s" % prefix, flush=True)
            test_install(build, prefix)
        finally:
            shutil.rmtree(prefix, ignore_errors=True)
        check(not os.path.exists(prefix), "the install is removed")
    else:
        print("skipped: no mount namespace can be made and %s is not writable" % PREFIX_PARENT)
        return SKIPPED
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
