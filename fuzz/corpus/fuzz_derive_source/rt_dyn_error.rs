// Types that carry the derive, with `Display` written by hand, are errors the standard library
// can work with as trait objects.
use snagwell::Error;
use std::fmt;

#[derive(Debug, Error)]
pub struct Unit;

impl fmt::Display for Unit {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("unit failed")
    }
}

#[derive(Debug, Error)]
pub struct Named {
    pub code: u32,
}

impl fmt::Display for Named {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "code {}", self.code)
    }
}

#[derive(Debug, Error)]
pub enum Kind {
    Missing(String),
    Busy { retries: u8 },
    Closed,
}

impl fmt::Display for Kind {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        match self {
            Kind::Missing(what) => write!(f, "missing {}", what),
            Kind::Busy { retries } => write!(f, "busy after {} retries", retries),
            Kind::Closed => f.write_str("closed"),
        }
    }
}

fn describe(e: &dyn std::error::Error) -> String {
    format!("{}; source: {}", e, e.source().is_some())
}

#[test]
fn structs_and_enums_are_dyn_errors() {
    let cases: Vec<(Box<dyn std::error::Error + Send + Sync>, &str)> = vec![
        (Box::new(Unit), "unit failed"),
        (Box::new(Named { code: 7 }), "code 7"),
        (Box::new(Kind::Missing("key".into())), "missing key"),
        (Box::new(Kind::Busy { retries: 3 }), "busy after 3 retries"),
        (Box::new(Kind::Closed), "closed"),
    ];
    for (error, text) in &cases {
        assert_eq!(describe(error.as_ref()), format!("{}; source: false", text));
    }
}

#[test]
fn converts_into_boxed_errors() {
    fn fails() -> Result<(), Box<dyn std::error::Error>> {
        Err(Named { code: 2 })?;
        Ok(())
    }
    let error = fails().unwrap_err();
    assert_eq!(error.to_string(), "code 2");
    assert!(error.downcast_ref::<Named>().is_some());
}
