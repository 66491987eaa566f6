"""Verdicts of compiles that checks of the build repeat: a text that built once builds again.

scripts/sources-alone (each batched source on its own) and scripts/unity-names (each target's
sources as one unit) ask the same question of different texts: does this text, as the checked build
preprocesses it, with that build's compiler and flags, compile (-fsyntax-only)? A compile costs
seconds, its preprocessing a tenth of that, so a verdict is named by what the answer depends on and
kept: in a cache folder of the machine, and in a record the repository keeps for CI's configuration.

A verdict's key is the text as the checked build preprocesses it (every flag of the build, macros of
optimisation and sanitizers included) and those flags, leaving out only where the sources and the
build folder lie. So a verdict holds for one configuration: one found in a developer's plain build
never vouches for CI's sanitized build, while a clone elsewhere with the same configuration uses it.

A record also names the tree it was written for (the committed files, the system's header packages,
the compilers, each target's sources and flags): a run on that very tree needs no text checked.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess

# A sanitizer or a slow machine may take long; a hung compiler must still end.
DEADLINE_SECONDS = 1800


def batch_of(entry):
    """(target, batch name) of a unity batch's compile, or None for any other compile. A batch is
    named after its folder (cmake/ZwBatches.cmake); CMake's own batches are numbered."""
    match = re.search(r'CMakeFiles/([^/]+)\.dir/Unity/unity_(\w+?)_cxx\.cxx$', entry['file'])
    return (match.group(1), match.group(2)) if match else None


def batch_order(name):
    """Numbered batches in their numbers' order, named ones by name."""
    return (0, int(name), '') if name.isdigit() else (1, 0, name)


def command_of(entry):
    return entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])


# A verdict holds only for the text as the checked build sees it: optimisation and sanitizer
# flags define macros (__OPTIMIZE__, __SANITIZE_ADDRESS__) a source may branch on, and warning
# flags decide what fails under -Werror. So every flag of the build names the verdict, less those
# that only name the compiler's input and output.
def flags_of(arguments, source):
    """The compile's own flags, without its input, output and dependency files."""
    kept, skip = [], False
    for arg in arguments[1:]:
        if skip:
            skip = False
            continue
        if arg in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if arg in ('-c', '-MD', '-MMD') or arg == source:
            continue
        kept.append(arg)
    return [arguments[0]] + kept


INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)


def collect(build):
    """{target: (sources in build order, compiler command, folder)} for every batched target."""
    with open(os.path.join(build, 'compile_commands.json')) as handle:
        entries = json.load(handle)
    batches = {}
    for entry in entries:
        found = batch_of(entry)
        if found:
            batches.setdefault(found[0], []).append((found[1], entry))
    targets = {}
    for target, numbered in batches.items():
        numbered.sort(key=lambda pair: batch_order(pair[0]))
        sources = []
        for _, entry in numbered:
            with open(entry['file']) as handle:
                sources.extend(INCLUDE.findall(handle.read()))
        first = numbered[0][1]
        # A batch's flags are its target's: CMake batches only sources without flags of their own.
        targets[target] = (sources, flags_of(command_of(first), first['file']), first['directory'])
    return targets


def shown(path, root):
    """A source as its author knows it: the layers' include roots hold links to the real files."""
    real = os.path.realpath(path)
    return os.path.relpath(real, root) if real.startswith(root + os.sep) else real

# The records in .ci: prose and the records themselves decide no compile.
RECORD_SUFFIX = b'.sums'


def compiler_identity(compiler):
    # The version and target, not the package's name for it: a rebuild of one compiler release
    # keeps its verdicts.
    parts = []
    for option in ('-dumpfullversion', '-dumpmachine'):
        done = subprocess.run([compiler, option], capture_output=True, text=True, timeout=60)
        parts.append(done.stdout.strip())
    return os.path.basename(compiler) + ' ' + ' '.join(parts)


# The system's headers come from these packages (and the compiler's own, named by its version).
HEADER_PACKAGES = ('libc6-dev', 'linux-libc-dev', 'libstdc++-12-dev', 'libgcc-12-dev', 'qt6-base-dev',
                   'qt6-svg-dev', 'libsecret-1-dev', 'libglib2.0-dev', 'libcli11-dev', 'libgtest-dev',
                   'libgmock-dev', 'libgl-dev')


def normalised(data, places):
    """`data` (bytes) with each of `places` (real paths) named by its placeholder."""
    for path, placeholder in places:
        data = data.replace(path.encode(), placeholder.encode())
    return data


def places_of(root, build):
    # The longer path first: a build folder inside the sources is named as the build.
    return sorted([(os.path.realpath(build), '@BUILD@'), (os.path.realpath(root), '@SOURCE@')],
                  key=lambda place: -len(place[0]))


def tree_key(root, targets, identities, places, check):
    """A name for everything a verdict of this run depends on, or None when it cannot be told:
    the committed files (outside a clean checkout, no name), the packages of the system's
    headers, the compilers, and every target's sources and the flags its verdicts are named by.
    `check` names the check, so one tree's name in one record vouches for that check alone. The
    record's verdicts were all found for the tree it names, so a run on that tree needs none of
    them checked."""
    try:
        # The records are written one after the other: one just written leaves the tree as clean.
        dirty = subprocess.run(['git', '-C', root, 'status', '--porcelain', '--untracked-files=normal', '--',
                                '.', ':(exclude).ci/*.sums'], capture_output=True, text=True, timeout=120)
        files = subprocess.run(['git', '-C', root, 'ls-files', '-s', '-z'], capture_output=True, timeout=120)
        packages = subprocess.run(['dpkg-query', '-W', '-f', '${Package} ${Version}\n', *HEADER_PACKAGES],
                                  capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if dirty.returncode != 0 or dirty.stdout.strip() or files.returncode != 0 or packages.returncode != 0:
        return None
    digest = hashlib.sha256(check.encode() + b'\0')
    for entry in sorted(files.stdout.split(b'\0')):
        if entry.endswith(b'.md') or (b'\t.ci/' in entry and entry.endswith(RECORD_SUFFIX)):
            continue
        digest.update(entry + b'\0')
    digest.update(packages.stdout)
    for name in sorted(targets):
        sources, flags, _ = targets[name]
        digest.update(name.encode() + b'\0' + identities[flags[0]].encode() + b'\0')
        digest.update(normalised('\0'.join(flags[1:]).encode(), places) + b'\0')
        digest.update(normalised('\0'.join(sources).encode(), places) + b'\0\0')
    return digest.hexdigest()


class Verdicts:
    """The verdicts a run may use (the cache folder's and the record's) and those it found."""

    def __init__(self, cache, record, header):
        self.cache = cache
        self.record = record
        self.header = header
        self.recorded = set()
        if record and os.path.exists(record):
            with open(record) as handle:
                self.recorded = {line.strip() for line in handle if line.strip() and not line.startswith('# Verdicts')}
        if cache:
            os.makedirs(cache, exist_ok=True)

    def known(self, key):
        return key in self.recorded or bool(self.cache and os.path.exists(os.path.join(self.cache, key)))

    def keep(self, key):
        if self.cache:
            with open(os.path.join(self.cache, key), 'w'):
                pass

    def write_record(self, keys):
        """Rewrites the record with `keys`; False when it already held exactly them."""
        if keys == self.recorded:
            return False
        with open(self.record + '.new', 'w') as handle:
            handle.write(self.header + '\n')
            handle.writelines(key + '\n' for key in sorted(keys))
        os.replace(self.record + '.new', self.record)
        return True


def compile_text(unit, flags, directory, identity, verdicts, places):
    """Compiles `unit` (-fsyntax-only) unless a verdict vouches for its text.
    (key, None) when it builds, else (key, the compiler's error output); key is its verdict's name,
    None when it could not be preprocessed."""
    env = dict(os.environ, LC_ALL='C')
    try:
        pre = subprocess.run(flags + ['-E', unit], cwd=directory, capture_output=True, timeout=DEADLINE_SECONDS,
                             env=env)
    except subprocess.TimeoutExpired:
        return None, f'its preprocessing did not finish within {DEADLINE_SECONDS} s'
    key = None
    if pre.returncode == 0:
        digest = hashlib.sha256()
        for part in (identity.encode(), normalised('\0'.join(flags[1:]).encode(), places),
                     normalised(pre.stdout, places)):
            digest.update(part)
            digest.update(b'\0\0')
        key = digest.hexdigest()
        if verdicts.known(key):
            return key, None
    # A missing header fails here too, with the compiler's own words.
    try:
        done = subprocess.run(flags + ['-fsyntax-only', unit], cwd=directory, capture_output=True, text=True,
                              timeout=DEADLINE_SECONDS, env=env)
    except subprocess.TimeoutExpired:
        return key, f'did not finish within {DEADLINE_SECONDS} s'
    if done.returncode != 0:
        return key, done.stderr or f'the compiler ended with status {done.returncode}'
    if key:
        verdicts.keep(key)
    return key, None


def main(check, doc, units_of, failed, record_header):
    """Runs a check of the build's texts from the command line.

    check: its name in messages ("sources alone"); doc: its usage text;
    units_of(targets, build): [(label, unit, flags, folder)] to compile, label naming each in messages;
    failed([(label, compiler's errors)], root): the message of a failed run;
    record_header: the record's first line."""
    parser = argparse.ArgumentParser(description=doc.split('\n')[0])
    parser.add_argument('build', help='a configured and built build folder')
    parser.add_argument('targets', nargs='*', help='only these targets (default: every batched one)')
    parser.add_argument('--source-root', help="the sources' folder, for naming them (default: this repository)")
    parser.add_argument('--cache', default=os.path.join(os.environ.get('XDG_CACHE_HOME') or
                                                        os.path.expanduser('~/.cache'), 'zeltoworks-build-verdicts'),
                        help='where verdicts are kept ("" keeps none)')
    parser.add_argument('-j', '--jobs', type=int, default=os.cpu_count() or 2, help='compilers at once')
    parser.add_argument('--record', help='a file of verdicts to use beside the cache')
    parser.add_argument('--update-record', action='store_true',
                        help="rewrite --record with every text's verdict once all pass")
    options = parser.parse_args()
    if options.update_record and not options.record:
        parser.error('--update-record needs --record')
    root = os.path.realpath(options.source_root or os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    places = places_of(root, options.build)
    targets = collect(options.build)
    if options.targets:
        unknown = sorted(set(options.targets) - set(targets))
        if unknown:
            print(f"{check}: no batched target named {', '.join(unknown)}")
            return 2
        targets = {name: targets[name] for name in options.targets}
    if not targets:
        print(f'{check}: no batches (the build compiles each file alone), nothing to check')
        return 0
    verdicts = Verdicts(options.cache, options.record, record_header)
    identities = {}
    for _, flags, _ in targets.values():
        if flags[0] not in identities:
            identities[flags[0]] = compiler_identity(flags[0])
    units = units_of(targets, os.path.realpath(options.build))
    what = f'{len(units)} texts of {len(targets)} targets'
    tree = tree_key(root, targets, identities, places, check)
    tree_line = f'# tree {tree}' if tree else None
    if tree_line and tree_line in verdicts.recorded and not options.update_record:
        print(f'{check}: {what} build (all by the record: it was written for this tree)')
        return 0
    failures = []
    keys = set()
    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        jobs = [(label, pool.submit(compile_text, unit, flags, folder, identities[flags[0]], verdicts, places))
                for label, unit, flags, folder in units]
        for label, job in jobs:
            key, errors = job.result()
            if errors is not None:
                failures.append((label, errors))
            elif key:
                keys.add(key)
    if failures:
        print(failed(failures, root))
        return 1
    known = len(keys & verdicts.recorded)
    if tree_line:
        keys.add(tree_line)
    print(f"{check}: {what} build ({known} by the record's verdicts)")
    if options.update_record and verdicts.write_record(keys):
        print(f'{check}: {options.record} now holds the verdicts of all {len(units)} texts')
    return 0
