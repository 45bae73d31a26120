// The helpers in `snagwell::__private`, called the way generated code calls them: through
// anonymous imports and method syntax, on fields and on the references that patterns bind.
use std::error::Error;
use std::fmt;
use std::io;

fn same(a: &dyn Error, b: &dyn Error) -> bool {
    std::ptr::eq(
        a as *const dyn Error as *const u8,
        b as *const dyn Error as *const u8,
    )
}

#[derive(Debug)]
struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl Error for Leaf {}

// A source for every kind of field the derive points `source` at.
#[derive(Debug)]
enum Wrapper<E> {
    Concrete(io::Error),
    Generic(E),
    Boxed(Box<dyn Error + Send + Sync>),
    BoxedSend(Box<dyn Error + Send>),
    BoxedPlain(Box<dyn Error>),
    BoxedUnwind(Box<dyn Error + Send + Sync + std::panic::UnwindSafe>),
    Optional(Option<E>),
}

impl<E: fmt::Debug> fmt::Display for Wrapper<E> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("wrapper")
    }
}

impl<E: Error + 'static> Error for Wrapper<E> {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use snagwell::__private::AsDynError as _;
        match self {
            Wrapper::Concrete(source) => Some(source.as_dyn_error()),
            Wrapper::Generic(source) => Some(source.as_dyn_error()),
            Wrapper::Boxed(source) => Some(source.as_dyn_error()),
            Wrapper::BoxedSend(source) => Some(source.as_dyn_error()),
            Wrapper::BoxedPlain(source) => Some(source.as_dyn_error()),
            Wrapper::BoxedUnwind(source) => Some(source.as_dyn_error()),
            Wrapper::Optional(source) => Some(source.as_ref()?.as_dyn_error()),
        }
    }
}

// A struct reaches its field by place (`self.0`), not through a binding.
#[derive(Debug)]
struct Field(io::Error);

impl fmt::Display for Field {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("field")
    }
}

impl Error for Field {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use snagwell::__private::AsDynError as _;
        Some(self.0.as_dyn_error())
    }
}

// Transparent forwarding needs no `'static`: the field may borrow.
#[derive(Debug)]
struct Transparent<'a, E>(&'a E);

impl<'a, E: fmt::Display> fmt::Display for Transparent<'a, E> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        fmt::Display::fmt(self.0, f)
    }
}

impl<'a, E: Error> Error for Transparent<'a, E> {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use snagwell::__private::AsDynError as _;
        std::error::Error::source(self.0.as_dyn_error())
    }
}

#[test]
fn as_dyn_error_points_at_the_field_itself() {
    fn boxed(w: &Wrapper<Leaf>) -> &dyn Error {
        match w {
            Wrapper::Boxed(b) => &**b,
            Wrapper::BoxedSend(b) => &**b,
            Wrapper::BoxedPlain(b) => &**b,
            Wrapper::BoxedUnwind(b) => &**b,
            _ => unreachable!(),
        }
    }
    let wrappers: Vec<Wrapper<Leaf>> = vec![
        Wrapper::Boxed(Box::new(Leaf)),
        Wrapper::BoxedSend(Box::new(Leaf)),
        Wrapper::BoxedPlain(Box::new(Leaf)),
        Wrapper::BoxedUnwind(Box::new(Leaf)),
    ];
    for w in &wrappers {
        // The boxed value, not the box: the chain must not gain a level.
        assert!(same(w.source().unwrap(), boxed(w)));
        assert_eq!(w.source().unwrap().to_string(), "leaf");
    }

    let w: Wrapper<Leaf> = Wrapper::Generic(Leaf);
    match &w {
        Wrapper::Generic(leaf) => assert!(same(w.source().unwrap(), leaf)),
        _ => unreachable!(),
    }
    assert!(w.source().unwrap().downcast_ref::<Leaf>().is_some());

    let w: Wrapper<Leaf> = Wrapper::Concrete(io::Error::new(io::ErrorKind::Other, "disk"));
    assert!(w.source().unwrap().downcast_ref::<io::Error>().is_some());

    let f = Field(io::Error::new(io::ErrorKind::Other, "disk"));
    assert!(same(f.source().unwrap(), &f.0));

    assert!(Wrapper::<Leaf>::Optional(None).source().is_none());
    let w = Wrapper::Optional(Some(Leaf));
    assert!(w.source().unwrap().downcast_ref::<Leaf>().is_some());
}

#[test]
fn transparent_forwards_to_the_inner_source() {
    let inner = Field(io::Error::new(io::ErrorKind::Other, "disk"));
    let t = Transparent(&inner);
    assert!(same(t.source().unwrap(), &inner.0));
    assert!(Transparent(&Leaf).source().is_none());
}

#[test]
fn as_display_formats_with_every_trait_of_the_field() {
    use snagwell::__private::AsDisplay as _;

    struct Fields {
        path: String,
        code: u32,
        name: &'static str,
    }
    let fields = Fields {
        path: "a/b".into(),
        code: 255,
        name: "n",
    };
    let Fields { path, code, name } = &fields;
    let text = format!(
        "{path} {code} {code:x} {code:#o} {code:>5} {name:?} {name}",
        path = path.as_display(),
        code = code.as_display(),
        name = name.as_display(),
    );
    assert_eq!(text, "a/b 255 ff 0o377   255 \"n\" n");

    // Generic fields get exactly the traits their bounds give.
    fn show<T: fmt::Display + fmt::UpperHex>(value: &T) -> String {
        format!("{v}={v:X}", v = value.as_display())
    }
    assert_eq!(show(&255u8), "255=FF");
    // Unsized targets, as behind `&str` or `&dyn Display`.
    let d: &dyn fmt::Display = &Leaf;
    assert_eq!(format!("{}", d.as_display()), "leaf");
}
