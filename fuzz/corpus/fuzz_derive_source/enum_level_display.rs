/// Doc comments become attributes.
#[derive(Error, Debug)]
#[error("{}", self.describe())]
pub enum Level {
    /** block doc */
    First,
    #[error("own {0}")]
    Second(u8),
    Third { r#type: String, _0: u8 },
}

#[derive(Error, Debug)]
#[error("{r#type} {_0} {} {:?}", 1 + 2, &self.0)]
struct Raw { r#type: String, _0: u8 }
