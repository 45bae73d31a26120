// Runs the compiler processes as cargo's jobserver allows.
//
// A build script holds one job token of cargo's (the implicit one): the first compile runs on
// it, and every further compile that runs at the same time takes a token from the jobserver
// first, so the compiles share the job count with the other crates' rustc processes. Tokens
// are read without blocking, so the script never waits inside a read it cannot call off: each
// token is either in use by a compile or given back, also when a compile fails. Where no
// jobserver can be reached (none given, Windows' named semaphores, a platform whose
// non-blocking open flag this file does not know), at most NUM_JOBS compiles run at once.

use std::fs::File;
use std::io::{self, Read, Write};
use std::process::{Child, ExitStatus};
use std::thread;
use std::time::Duration;

/// How long the scheduler sleeps when no compile has finished and no token is free.
const POLL: Duration = Duration::from_millis(2);

/// The limit on compiles at once: the jobserver's tokens, or a fixed count.
pub enum Slots {
    Jobserver(Client),
    Fixed(usize),
}

impl Slots {
    /// The jobserver of CARGO_MAKEFLAGS (or of make's MAKEFLAGS when cargo runs under make),
    /// else at most `jobs` at once.
    pub fn from_env(jobs: usize) -> Slots {
        for name in ["CARGO_MAKEFLAGS", "MAKEFLAGS", "MFLAGS"] {
            if let Ok(flags) = std::env::var(name) {
                if let Some(client) = auth(&flags).and_then(Client::open) {
                    return Slots::Jobserver(client);
                }
            }
        }
        Slots::Fixed(jobs.max(1))
    }

    /// Whether one more compile may start beside `running` ones; takes a token if one is needed.
    fn admit(&mut self, running: usize) -> bool {
        match self {
            Slots::Fixed(limit) => running < *limit,
            Slots::Jobserver(client) => running < client.held.len() + 1 || client.try_acquire(),
        }
    }

    /// Gives back the tokens `running` compiles do not use.
    fn release_surplus(&mut self, running: usize) {
        if let Slots::Jobserver(client) = self {
            while client.held.len() > running.saturating_sub(1) {
                client.release();
            }
        }
    }
}

/// The jobserver's value in make flags: the last `--jobserver-auth=` or `--jobserver-fds=`.
fn auth(flags: &str) -> Option<&str> {
    flags.split_ascii_whitespace().rev().find_map(|word| {
        word.strip_prefix("--jobserver-auth=")
            .or_else(|| word.strip_prefix("--jobserver-fds="))
    })
}

/// A connection to a jobserver: a pipe or a named FIFO, its read end opened without blocking.
pub struct Client {
    read: File,
    write: File,
    /// The tokens taken and not yet given back, as read (they go back unchanged).
    held: Vec<u8>,
}

impl Client {
    /// Opens the jobserver `auth` names: `fifo:PATH`, or `R,W`, the descriptors of a pipe this
    /// process inherited (reopened through /proc, so that the read end can be non-blocking
    /// without changing the descriptor the other processes share).
    fn open(auth: &str) -> Option<Client> {
        let (read, write) = match auth.strip_prefix("fifo:") {
            Some(path) => (path.to_string(), path.to_string()),
            None => {
                let (r, w) = auth.split_once(',')?;
                let (r, w) = (r.parse::<usize>().ok()?, w.parse::<usize>().ok()?);
                (inherited(r)?, inherited(w)?)
            }
        };
        if !is_fifo(&read) || !is_fifo(&write) {
            return None;
        }
        // The read end first: opening a FIFO to write waits for a reader.
        let read = open_nonblocking(&read)?;
        let write = std::fs::OpenOptions::new().write(true).open(&write).ok()?;
        Some(Client {
            read,
            write,
            held: Vec::new(),
        })
    }

    /// Takes a token if one is free now.
    fn try_acquire(&mut self) -> bool {
        let mut byte = [0u8];
        match self.read.read(&mut byte) {
            Ok(1) => {
                self.held.push(byte[0]);
                true
            }
            _ => false,
        }
    }

    fn release(&mut self) {
        if let Some(byte) = self.held.pop() {
            // A pipe has room for every token it handed out, so this write does not wait.
            let _ = self.write.write_all(&[byte]);
        }
    }
}

impl Drop for Client {
    fn drop(&mut self) {
        while !self.held.is_empty() {
            self.release();
        }
    }
}

/// The path through which this process can open its inherited descriptor `fd` again.
#[cfg(target_os = "linux")]
fn inherited(fd: usize) -> Option<String> {
    Some(format!("/proc/self/fd/{fd}"))
}

/// Elsewhere opening /dev/fd/N duplicates the descriptor, shared blocking mode and all.
#[cfg(not(target_os = "linux"))]
fn inherited(_fd: usize) -> Option<String> {
    None
}

#[cfg(unix)]
fn is_fifo(path: &str) -> bool {
    use std::os::unix::fs::FileTypeExt;
    std::fs::metadata(path).map_or(false, |m| m.file_type().is_fifo())
}

#[cfg(not(unix))]
fn is_fifo(_path: &str) -> bool {
    false
}

/// O_NONBLOCK, where this file knows its value: the generic Linux one (MIPS and SPARC differ),
/// and that of Apple's systems and the BSDs.
#[cfg(unix)]
fn nonblocking_flag() -> Option<i32> {
    let other_linux = cfg!(any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "sparc",
        target_arch = "sparc64"
    ));
    if cfg!(target_os = "linux") && !other_linux {
        Some(0o4000)
    } else if cfg!(any(
        target_os = "macos",
        target_os = "ios",
        target_os = "freebsd",
        target_os = "netbsd",
        target_os = "openbsd",
        target_os = "dragonfly"
    )) {
        Some(4)
    } else {
        None
    }
}

#[cfg(unix)]
fn open_nonblocking(path: &str) -> Option<File> {
    use std::os::unix::fs::OpenOptionsExt;
    let mut options = std::fs::OpenOptions::new();
    options.read(true).custom_flags(nonblocking_flag()?);
    options.open(path).ok()
}

#[cfg(not(unix))]
fn open_nonblocking(_path: &str) -> Option<File> {
    None
}

/// What `run` did: each job's status, in order (`None` for a job that did not start), and the
/// error of the job that could not start (after which no other job was started).
pub struct Outcome {
    pub statuses: Vec<Option<io::Result<ExitStatus>>>,
    pub start_error: Option<io::Error>,
}

/// Runs jobs `0..count`, `start(i)` starting job `i`, as many at once as `slots` admit, and
/// waits for all that started. Every token taken is given back before it returns.
pub fn run(
    slots: &mut Slots,
    count: usize,
    start: &mut dyn FnMut(usize) -> io::Result<Child>,
) -> Outcome {
    let mut statuses = Vec::new();
    statuses.resize_with(count, || None);
    let mut running: Vec<(usize, Child)> = Vec::new();
    let mut next = 0;
    let mut start_error = None;
    loop {
        let finished = reap(&mut running, &mut statuses);
        let mut started = false;
        while next < count && start_error.is_none() && slots.admit(running.len()) {
            match start(next) {
                Ok(child) => running.push((next, child)),
                Err(e) => start_error = Some(e),
            }
            next += 1;
            started = true;
        }
        slots.release_surplus(running.len());
        if running.is_empty() && (next == count || start_error.is_some()) {
            break;
        }
        if !finished && !started {
            thread::sleep(POLL);
        }
    }
    Outcome {
        statuses,
        start_error,
    }
}

/// Records the status of every job of `running` that has ended and drops it from the list;
/// whether any had.
fn reap(
    running: &mut Vec<(usize, Child)>,
    statuses: &mut [Option<io::Result<ExitStatus>>],
) -> bool {
    let before = running.len();
    let mut i = 0;
    while i < running.len() {
        let status = match running[i].1.try_wait() {
            Ok(None) => {
                i += 1;
                continue;
            }
            Ok(Some(status)) => Ok(status),
            Err(e) => Err(e),
        };
        let (job, _) = running.swap_remove(i);
        statuses[job] = Some(status);
    }
    running.len() != before
}
