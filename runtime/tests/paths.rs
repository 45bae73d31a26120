// `{field}` on path fields: `Path` and `PathBuf` have no `Display`, so the message shows them the
// way `.display()` does, behind every kind of reference and smart pointer a field may hold them in.
use snagwell::Error;
use std::borrow::Cow;
use std::fmt;
use std::io;
use std::path::{Path, PathBuf};
use std::rc::Rc;

#[derive(Debug, Error)]
#[error("cannot read {path}")]
pub struct Owned {
    pub path: PathBuf,
    #[source]
    pub cause: io::Error,
}

#[derive(Debug, Error)]
#[error("cannot open {0}")]
pub struct Borrowed<'a>(pub &'a Path);

#[derive(Debug, Error)]
#[error("{0} then {1} then {2} then {3}")]
pub struct Pointers<'a>(
    pub Box<Path>,
    pub Rc<PathBuf>,
    pub Cow<'a, Path>,
    pub &'a PathBuf,
);

// The first reference decides the binding: `{path}` first binds `.display()`, which formats with
// `Debug` as the path itself does.
#[derive(Debug, Error)]
#[error("{path} ({path:?})")]
pub struct Both {
    pub path: PathBuf,
}

#[derive(Debug, Error)]
#[error("{path:?}")]
pub struct DebugOnly {
    pub path: PathBuf,
}

#[derive(Debug, Error)]
pub enum Load {
    #[error("missing {path}")]
    Missing { path: PathBuf },
    #[error("{0} is a directory")]
    Directory(PathBuf),
    #[error("{name} in {dir}")]
    Entry { dir: &'static Path, name: String },
}

// A generic field still gets its `Display` bound, next to a path field that needs none.
#[derive(Debug, Error)]
#[error("{path}: {detail}")]
pub struct Located<T> {
    pub path: PathBuf,
    pub detail: T,
}

#[derive(Debug, Error)]
#[error("{0}: line {1}")]
pub struct AtLine<P: AsRef<Path>>(pub PathBuf, pub u32, pub P);

// A type that dereferences to a path reaches the path formatting through auto-deref.
#[derive(Debug)]
pub struct Workspace(PathBuf);

impl std::ops::Deref for Workspace {
    type Target = Path;
    fn deref(&self) -> &Path {
        &self.0
    }
}

#[derive(Debug, Error)]
#[error("in {0}")]
pub struct InWorkspace(pub Workspace);

// A type that is `Display` and also dereferences to a path prints with its own `Display`.
#[derive(Debug)]
pub struct Labelled(PathBuf);

impl std::ops::Deref for Labelled {
    type Target = Path;
    fn deref(&self) -> &Path {
        &self.0
    }
}

impl fmt::Display for Labelled {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "<{}>", self.0.display())
    }
}

#[derive(Debug, Error)]
#[error("at {0}")]
pub struct AtLabelled(pub Labelled);

#[test]
fn path_fields_format_as_display_shows_them() {
    let cause = || io::Error::new(io::ErrorKind::NotFound, "gone");
    let dir = Path::new("/etc/app");
    let owned = PathBuf::from("/tmp/a b/c.toml");
    let cases: Vec<(String, &str)> = vec![
        (
            Owned {
                path: owned.clone(),
                cause: cause(),
            }
            .to_string(),
            "cannot read /tmp/a b/c.toml",
        ),
        (Borrowed(dir).to_string(), "cannot open /etc/app"),
        (
            Pointers(
                Box::from(Path::new("a")),
                Rc::new(PathBuf::from("b")),
                Cow::Borrowed(Path::new("c")),
                &owned,
            )
            .to_string(),
            "a then b then c then /tmp/a b/c.toml",
        ),
        (
            Load::Missing {
                path: "x.rs".into(),
            }
            .to_string(),
            "missing x.rs",
        ),
        (
            Load::Directory("src".into()).to_string(),
            "src is a directory",
        ),
        (
            Load::Entry {
                dir: Path::new("/var"),
                name: "log".into(),
            }
            .to_string(),
            "log in /var",
        ),
        (
            Located {
                path: "Cargo.toml".into(),
                detail: 7u8,
            }
            .to_string(),
            "Cargo.toml: 7",
        ),
        (
            AtLine(PathBuf::from("lib.rs"), 12, "ignored").to_string(),
            "lib.rs: line 12",
        ),
        (InWorkspace(Workspace("/ws".into())).to_string(), "in /ws"),
        (AtLabelled(Labelled("/l".into())).to_string(), "at </l>"),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}

#[test]
fn debug_placeholders_on_paths_print_the_path_debug() {
    let path = PathBuf::from("dir/\"quoted\".txt");
    let want = format!("{} ({:?})", path.display(), path);
    assert_eq!(Both { path: path.clone() }.to_string(), want);
    assert_eq!(
        DebugOnly { path: path.clone() }.to_string(),
        format!("{:?}", path)
    );
}

#[cfg(unix)]
#[test]
fn paths_that_are_not_utf8_print_lossily() {
    use std::ffi::OsStr;
    use std::os::unix::ffi::OsStrExt;

    let path = PathBuf::from(OsStr::from_bytes(b"bad\xffname"));
    let e = Load::Missing { path };
    assert_eq!(e.to_string(), "missing bad\u{fffd}name");
}

#[test]
fn path_fields_keep_the_error_behaviour() {
    use std::error::Error as _;

    let e = Owned {
        path: "p".into(),
        cause: io::Error::new(io::ErrorKind::Other, "inner"),
    };
    assert_eq!(e.source().unwrap().to_string(), "inner");
    fn assert_error<E: std::error::Error>() {}
    assert_error::<Located<String>>();
    assert_error::<Borrowed<'static>>();
}
