#[derive(Error, Debug)]
#[error("thing {0} and {1:?}")]
pub struct Generic<'a, T: Clone, E, const N: usize = 3>(T, &'a E, [u8; N])
where
    E: std::error::Error + 'static,
    for<'b> &'b T: Send;

#[derive(Error, Debug)]
pub enum EnumDisplay<T, U>
where
    T: Copy,
{
    #[error("t {0}")]
    A(T),
    #[error("u {value:x}")]
    B { value: U },
    #[error("both {0} {1}")]
    C(Option<T>, Box<U>),
}
